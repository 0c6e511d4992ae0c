/*
 * Turns the parsed style and language documents into the plain content structures the offer frames
 * draw. Colours are converted from the style's blue-green-red order, font sizes lose their sign,
 * and pictures, positions and slicing margins are copied field by field. pageCommon fills what the
 * one-offer and two-offer pages share, and each page builder then adds its own style fields.
 * welcomeContentIn looks the welcome entries up before welcomeFrameContent builds the panel.
 * flagsIntoRecords writes the frame's choices back into the offer records.
 */
#include "offers/offer_frame_content.h"

#include <cstdlib>

namespace kvr {
namespace {

// The check line: its text and the two links it can open.
OfferLinkedText checkLine(const TBaseJSONData& entry) {
  return {entry.checkText, entry.checkLink1, entry.checkLink2};
}

// The text is passed apart from the entry because the welcome panel swaps in legal_ex while
// keeping these links.
OfferLinkedText legalLine(const TBaseJSONData& entry, const std::string& text) {
  return {text, entry.legalLink1, entry.legalLink2};
}

// The part of a page that describes one offer; the two-offer page builds one of these for each
// side.
OfferSide offerSide(const TBaseImageJSONData& entry) {
  OfferSide side;
  side.image = entry.image.png;
  side.icon = entry.icon.png;
  side.title = entry.title;
  side.bullets = entry.bullets;
  side.legal = legalLine(entry, entry.legalText);
  return side;
}

// Fills the fields both offer pages share; the caller sets the fields of its own layout
// afterwards.
OfferPageCommon pageCommon(const TCommonStyle& common, const TBaseImageJSONData& entry,
                           const OfferRecord& record, bool makerProduct,
                           const std::string& closeHint) {
  OfferPageCommon page;
  page.width = common.installerWidth;
  page.height = common.installerHeight;
  page.radioOn = offerPicturesFromStyle(common.radio);
  page.radioOff = offerPicturesFromStyle(common.unradio);
  page.nextPictures = offerPicturesFromStyle(common.yesButtonImages);
  page.nextSlices = offerSlicesFromStyle(common.yesButtonImageOption);
  // std::abs turns a negative height, meaning character height in pixels, into a plain pixel size.
  // The colours are the button's normal, hover, down and disabled states.
  page.nextFont = {std::abs(common.yesButtonFont.size),
                   rgbFromStyleColor(common.yesButtonFont.norColor),
                   rgbFromStyleColor(common.yesButtonFont.hoverColor),
                   rgbFromStyleColor(common.yesButtonFont.downColor),
                   rgbFromStyleColor(common.yesButtonFont.disColor)};
  page.tag = offerTagText(entry, makerProduct);
  page.yesLine = checkLine(entry);
  page.noLine = entry.noText;
  page.yesButtonText = entry.yesButtonText;
  page.noButtonText = entry.noButtonText;
  // Whether the yes choice is selected when the page opens comes from the record, not from the
  // document.
  page.yesAtStart = record.checkYes;
  page.closeHint = closeHint;
  return page;
}

}  // namespace

std::uint32_t rgbFromStyleColor(int color) {
  // Example: 0x00FF8040 (blue FF, green 80, red 40) gives 0x4080FF. Red and blue trade places,
  // green stays, and bits 24 to 31 are dropped.
  const auto c = static_cast<std::uint32_t>(color);
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

OfferFont offerFontFromStyle(const TFontJSON& font) {
  // The link size loses its sign the same way as the text size.
  return {std::abs(font.size), rgbFromStyleColor(font.color), std::abs(font.linkSize),
          rgbFromStyleColor(font.linkColor)};
}

OfferPos offerPosFromStyle(const TPosJSON& pos) {
  return {pos.topOffset, pos.leftOffset, pos.height, pos.width, pos.minWidth, pos.maxWidth};
}

OfferPictureSet offerPicturesFromStyle(const TImageJSON& set) {
  return {set.normal.png, set.hover.png, set.down.png, set.disabled.png, set.mask.png};
}

OfferSlices offerSlicesFromStyle(const TDesignRect& rect) {
  return {rect.margins[0], rect.margins[1], rect.margins[2], rect.margins[3]};
}

std::string offerTagText(const TBaseJSONData& entry, bool makerProduct) {
  // Only the one label is used; when it is empty there is no fallback to the other.
  return makerProduct ? entry.labelKelvra : entry.label;
}

WelcomeFrameContent welcomeFrameContent(const TCommonStyle& common, const TWelcomeStyle& style,
                                        const TWelcomeLan& first, const OfferRecord& firstRecord,
                                        const TWelcomeLan* second, const OfferRecord* secondRecord,
                                        bool makerProduct) {
  WelcomeFrameContent content;
  content.backgroundRgb = rgbFromStyleColor(style.backgroundColor);
  content.checkOn = offerPicturesFromStyle(common.checkBox);
  content.checkOff = offerPicturesFromStyle(common.uncheckBox);
  content.labelFont = offerFontFromStyle(style.labelFont);
  content.checkFont = offerFontFromStyle(style.checkBoxFont);
  content.panelHeight = style.panelHeight;
  content.leftOffset = style.leftOffset;
  content.lineSpacing = style.lineSpacing;
  content.title = offerTagText(first, makerProduct);
  // The first offer's start-up check state comes straight from its record.
  content.offers.push_back({checkLine(first), firstRecord.checkYes});
  content.legal = legalLine(first, first.legalText);
  if (second) {
    // A missing second record leaves the second check unticked.
    content.offers.push_back({checkLine(*second), secondRecord && secondRecord->checkYes});
    content.legal = legalLine(first, first.legalEx);
  }
  return content;
}

std::optional<WelcomeFrameContent> welcomeContentIn(TInstallJSONHelper& documents,
                                                    const std::vector<OfferRecord*>& records,
                                                    const std::string& language,
                                                    bool makerProduct) {
  // No records, or a null first record, give no panel.
  if (records.empty() || !records[0]) return std::nullopt;
  const TWelcomeLan* first = documents.FindWelcomeLan(records[0]->section, language);
  // A null second record counts as no second offer, so the panel shows offer 1 alone rather than
  // failing.
  const OfferRecord* secondRecord = records.size() > 1 ? records[1] : nullptr;
  const TWelcomeLan* second =
      secondRecord ? documents.FindWelcomeLan(secondRecord->section, language) : nullptr;
  // Each entry that is looked up must exist and pass IsValid. A second offer whose entry is
  // missing or invalid drops the whole panel, not just that offer.
  if (!first || !first->IsValid() || (secondRecord && (!second || !second->IsValid())))
    return std::nullopt;
  return welcomeFrameContent(documents.CommonStyle(), documents.WelcomeStyle(), *first, *records[0],
                             second, secondRecord, makerProduct);
}

SingleOfferContent singleOfferContent(const TCommonStyle& common, const TSingleStyle& style,
                                      const TSingleLan& entry, const OfferRecord& record,
                                      bool makerProduct, const std::string& closeHint) {
  SingleOfferContent content;
  content.page = pageCommon(common, entry, record, makerProduct, closeHint);
  // The next button starts out with the entry's no-button text.
  content.page.nextTextAtStart = entry.noButtonText;
  content.page.topRgb = rgbFromStyleColor(style.topColor);
  content.page.bottomRgb = rgbFromStyleColor(style.bottomColor);
  content.page.tagFont = offerFontFromStyle(style.labelFont);
  content.page.tagPos = offerPosFromStyle(style.extendedLabel);
  content.page.tagPictures = offerPicturesFromStyle(style.extendedLabelImages);
  content.page.tagSlices = offerSlicesFromStyle(style.extendedLabelImageOption);
  content.page.radioFont = offerFontFromStyle(style.radioFont);
  content.page.checkYes = offerPosFromStyle(style.checkYes);
  content.page.checkNo = offerPosFromStyle(style.checkNo);
  content.page.nextButton = offerPosFromStyle(style.button);
  content.offer = offerSide(entry);
  content.subtitle = entry.subtitle;
  content.titleFont = offerFontFromStyle(style.titleFont);
  content.subtitleFont = offerFontFromStyle(style.subtitleFont);
  // bulletStyle 1 selects the first bullet font; any other value, 0 included, selects the second.
  content.bulletFont =
      offerFontFromStyle(record.bulletStyle == 1 ? style.firstBulletFont : style.secondBulletFont);
  content.bulletCheck = style.bulletCheckItemImages.normal.png;
  content.titlePos = offerPosFromStyle(style.title);
  content.subtitlePos = offerPosFromStyle(style.subtitle);
  content.iconPos = offerPosFromStyle(style.icon);
  content.imagePos = offerPosFromStyle(style.image);
  content.bulletPos = offerPosFromStyle(style.bullet);
  content.bulletCheckPos = offerPosFromStyle(style.bulletCheckItem);
  content.bulletSpacing = style.bulletSpacing;
  return content;
}

TwoOfferContent twoOfferContent(const TCommonStyle& common, const TComboStyle& style,
                                const TComboLan& left, const OfferRecord& leftRecord,
                                const TComboLan& right, bool makerProduct,
                                const std::string& closeHint) {
  TwoOfferContent content;
  // The shared texts, the tag and the start-up choice come from the left offer and its record; the
  // right offer fills only its own side.
  content.page = pageCommon(common, left, leftRecord, makerProduct, closeHint);
  content.page.topRgb = rgbFromStyleColor(style.topColor);
  content.page.bottomRgb = rgbFromStyleColor(style.bottomColor);
  content.page.tagFont = offerFontFromStyle(style.labelFont);
  content.page.tagPos = offerPosFromStyle(style.label);
  content.page.tagPictures = offerPicturesFromStyle(style.labelImages);
  content.page.tagSlices = offerSlicesFromStyle(style.labelImageOption);
  content.panelPictures = offerPicturesFromStyle(style.panelBackgroundImages);
  content.panelSlices = offerSlicesFromStyle(style.panelBackgroundImageOption);
  content.productOn = offerPicturesFromStyle(style.checkImages);
  content.productOff = offerPicturesFromStyle(style.uncheckImages);
  content.page.radioFont = offerFontFromStyle(style.radioFont);
  content.page.checkYes = offerPosFromStyle(style.checkYes);
  content.page.checkNo = offerPosFromStyle(style.checkNo);
  content.page.nextButton = offerPosFromStyle(style.button);
  content.left = offerSide(left);
  content.right = offerSide(right);
  content.titleFont = offerFontFromStyle(style.titleFont);
  content.bulletFont = offerFontFromStyle(style.bulletFont);
  content.legalFont = offerFontFromStyle(style.legalFont);
  content.bulletCheck = style.bulletCheckItemImages.normal.png;
  content.leftPanel = offerPosFromStyle(style.leftPanel);
  content.rightPanel = offerPosFromStyle(style.rightPanel);
  content.titlePos = offerPosFromStyle(style.title);
  content.iconPos = offerPosFromStyle(style.icon);
  content.imagePos = offerPosFromStyle(style.image);
  content.bulletPos = offerPosFromStyle(style.bullet);
  content.bulletCheckPos = offerPosFromStyle(style.bulletCheckItem);
  content.legalPos = offerPosFromStyle(style.legal);
  content.bulletSpacing = style.bulletSpacing;
  return content;
}

std::function<void(int offer, OfferFlags flags)> flagsIntoRecords(
    std::vector<OfferRecord*> records) {
  // The record pointers are copied into the callback, so the records they point to must outlive
  // it.
  return [records = std::move(records)](int offer, OfferFlags flags) {
    // An index outside the list, such as -1 or the list's size, is ignored.
    if (offer < 0 || offer >= static_cast<int>(records.size())) return;
    OfferRecord* record = records[static_cast<std::size_t>(offer)];
    if (!record) return;
    // Only picked and install are written; the record's other fields stay as they were.
    record->picked = flags.picked;
    record->install = flags.install;
  };
}

}  // namespace kvr
