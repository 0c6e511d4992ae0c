/*
 * Parses packed JSON offer documents into text entries, one per offer and language, and into page
 * styles, then serves look-ups with an English fallback. ParseContent keeps one document per
 * lowercased key_word and reads its three location members into the welcome, combo and single
 * entry lists. ParseStyle reads a display_settings document into copies of the styles and installs
 * them only if no required member is missing. The Find methods fill an entry's empty fields from
 * the English entry of the same offer, then load its pictures through OfferPictureSource. Pictures
 * load either at once or, when background_ is set, through callbacks that update the entry and
 * call the picture-changed handler.
 */
#include "offers/install_json_helper.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "base/text.h"
#include "offers/offer_text_links.h"
#include "offers/packed_document.h"

namespace kvr {
namespace {

using nlohmann::json;

// The fallback language for find, matched regardless of case.
constexpr std::string_view kEnglish = "English";

// ---- Content documents --------------------------------------------------------------------

enum class Location { Welcome, Combination, AfterWelcome };

// The returned pointer points into the JSON value and is valid only while that value lives. It is
// null when the member is missing or is not a string.
const std::string* stringMember(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

// The texts of one language array, gathered before they go into an entry.
struct ItemTexts {
  // Both are filled by takeOfferLinkedText while the array is read, then copied into the entry by
  // finishBase once the whole array has been read.
  OfferLinkedText check;
  OfferLinkedText legal;
};

// checkbox and checkbox_yes both feed the check text. Unknown codes are ignored, and a later item
// with the same code overwrites label, labelKelvra or noText.
void applyBaseItem(TBaseJSONData& entry, ItemTexts& texts, const std::string& code,
                   const std::string& text) {
  if (code == "label") {
    entry.label = text;
  } else if (code == "label_kelvra") {
    entry.labelKelvra = text;
  } else if (code == "checkbox" || code == "checkbox_yes") {
    takeOfferLinkedText(texts.check, text);
  } else if (code == "legal") {
    takeOfferLinkedText(texts.legal, text);
  } else if (code == "checkbox_no") {
    entry.noText = text;
  }
}

void finishBase(TBaseJSONData& entry, const ItemTexts& texts) {
  entry.checkText = texts.check.text;
  entry.checkLink1 = texts.check.link1;
  entry.checkLink2 = texts.check.link2;
  entry.legalText = texts.legal.text;
  entry.legalLink1 = texts.legal.link1;
  entry.legalLink2 = texts.legal.link2;
}

// Picture-page items; subtitle only for single entries (subtitle not null).
void applyImageItem(TBaseImageJSONData& entry, std::string* subtitle, const std::string& code,
                    const std::string* text, const std::string* url) {
  // image and icon read the url member, and every other code reads the text. Bullets bullet1 to
  // bullet6 are appended in document order, not by their digit, and empty ones are dropped; e.g.
  // bullet3 and then bullet1 give the list [bullet3 text, bullet1 text].
  if (url && code == "image") {
    entry.imageUrl = *url;
  } else if (url && code == "icon") {
    entry.iconUrl = *url;
  } else if (!text) {
    return;
  } else if (code == "title") {
    entry.title = *text;
  } else if (code == "btn_yes") {
    entry.yesButtonText = *text;
  } else if (code == "btn_no") {
    entry.noButtonText = *text;
  } else if (code == "subtitle" && subtitle) {
    *subtitle = *text;
  } else if (code.size() == 7 && code.compare(0, 6, "bullet") == 0 && code[6] >= '1' &&
             code[6] <= '6') {
    if (!text->empty()) entry.bullets.push_back(*text);
  }
}

// A text or address cut to what a page can show, at a character boundary.
std::string capped(const std::string& text) {
  // Keeps at most kMaxOfferTextBytes bytes. If the cut lands on a UTF-8 continuation byte
  // (10xxxxxx), it moves back to the start of that character and drops the character whole; e.g.
  // with a three-byte character at offsets limit-1 to limit+1, end moves back one and limit-1
  // bytes are kept.
  if (text.size() <= kMaxOfferTextBytes) return text;
  std::size_t end = kMaxOfferTextBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

template <typename Entry>
std::shared_ptr<Entry> readEntry(const std::string& name, const std::string& language,
                                 const json& items) {
  // Only object items count against kMaxOfferItems, including those later skipped for lacking
  // field_code or both text and url; nothing past the limit is read. Text and url are capped into
  // local copies, and the pointers below point at those copies.
  auto entry = std::make_shared<Entry>();
  entry->name = name;
  entry->language = language;
  ItemTexts texts;
  std::size_t read = 0;
  for (const json& item : items) {
    if (!item.is_object()) continue;
    if (++read > kMaxOfferItems) break;
    const std::string* code = stringMember(item, "field_code");
    std::optional<std::string> textCopy, urlCopy;
    if (const std::string* t = stringMember(item, "text")) textCopy = capped(*t);
    if (const std::string* u = stringMember(item, "url")) urlCopy = capped(*u);
    const std::string* text = textCopy ? &*textCopy : nullptr;
    const std::string* url = urlCopy ? &*urlCopy : nullptr;
    if (!code || (!text && !url)) continue;
    if (text) applyBaseItem(*entry, texts, *code, *text);
    // Welcome entries also take legal_ex, and single entries also take a subtitle. Combo entries
    // take the picture items without a subtitle.
    if constexpr (std::is_same_v<Entry, TWelcomeLan>) {
      if (text && *code == "legal_ex") entry->legalEx = *text;
    } else if constexpr (std::is_same_v<Entry, TSingleLan>) {
      applyImageItem(*entry, &entry->subtitle, *code, text, url);
    } else {
      applyImageItem(*entry, nullptr, *code, text, url);
    }
  }
  finishBase(*entry, texts);
  return entry;
}

template <typename Entry>
void readLocation(const json& document, const char* member, const std::string& name,
                  std::vector<std::shared_ptr<Entry>>& list) {
  // Each language member whose value is an array adds one entry to list. Members of any other type
  // are skipped, and a location that is missing or not an object adds nothing.
  auto location = document.find(member);
  if (location == document.end() || !location->is_object()) return;
  for (const auto& [language, items] : location->items()) {
    if (!items.is_array()) continue;
    list.push_back(readEntry<Entry>(name, language, items));
  }
}

// ---- Style document -----------------------------------------------------------------------

enum class NumberKind { Layout, Colour };

// Reads the style members into a copy; any member of the wrong type or out of range, or a
// required member that is missing, spoils the whole document.
class StyleReader {
 public:
  // ok_ starts true and is only ever cleared, so one structural fault anywhere spoils the whole
  // document.
  explicit StyleReader(std::function<void(const std::string&)> trace) : trace_(std::move(trace)) {}

  bool ok() const { return ok_; }

  // A missing required member, or a present member that is not an object (even an optional one),
  // clears ok_. A missing optional member just returns null.
  const json* object(const json& parent, const char* name, bool required) {
    auto it = parent.find(name);
    if (it == parent.end()) {
      if (required) ok_ = false;
      return nullptr;
    }
    if (!it->is_object()) {
      ok_ = false;
      return nullptr;
    }
    return &*it;
  }

  // out is zeroed first, so a missing parent, a missing member or an unreadable value all leave 0.
  // Only a missing required member clears ok_; an unreadable value is traced and does not.
  void number(const json* parent, const char* name, int& out, NumberKind kind,
              bool required = false) {
    out = 0;
    if (!parent) return;
    auto it = parent->find(name);
    if (it == parent->end()) {
      if (required) ok_ = false;
      return;
    }
    std::optional<int> value = checkedNumber(*it, kind);
    if (!value) {
      // One bad value costs that value only: it keeps its default.
      trace(std::string("style value ") + name +
            " unreadable, 0 taken: " + it->dump().substr(0, 80));
      return;
    }
    out = *value;
  }

  // The font is reset before reading, so a font absent from this document does not keep values
  // from the style the copy started from. A missing size is only traced.
  void font(const json* fonts, const char* name, TFontJSON& font) {
    font = {};
    const json* object = fonts ? this->object(*fonts, name, false) : nullptr;
    if (!object) return;
    if (!object->contains("size")) trace("font without size: " + object->dump().substr(0, 200));
    number(object, "size", font.size, NumberKind::Layout);
    number(object, "color", font.color, NumberKind::Colour);
    number(object, "link_size", font.linkSize, NumberKind::Layout);
    number(object, "link_color", font.linkColor, NumberKind::Colour);
  }

  // Like fonts, each position is reset first, and every missing field stays 0.
  void position(const json* parent, const char* name, TPosJSON& pos) {
    pos = {};
    const json* object = parent ? this->object(*parent, name, false) : nullptr;
    if (!object) return;
    number(object, "top_offset", pos.topOffset, NumberKind::Layout);
    number(object, "left_offset", pos.leftOffset, NumberKind::Layout);
    number(object, "height", pos.height, NumberKind::Layout);
    number(object, "width", pos.width, NumberKind::Layout);
    number(object, "minwidth", pos.minWidth, NumberKind::Layout);
    number(object, "maxwidth", pos.maxWidth, NumberKind::Layout);
  }

  // Needs an array of exactly four layout numbers. If any one is unreadable, all four are reset to
  // zero, so no partial set is kept.
  void margins(const json* parent, const char* name, TDesignRect& rect) {
    rect = {};
    if (!parent) return;
    auto it = parent->find(name);
    if (it == parent->end()) return;
    if (!it->is_array() || it->size() != 4) {
      trace(std::string("style margins ") + name + " are not four numbers: none taken");
      return;
    }
    for (std::size_t i = 0; i < 4; ++i) {
      std::optional<int> value = checkedNumber((*it)[i], NumberKind::Layout);
      if (!value) {
        trace(std::string("style margins ") + name + " unreadable: none taken");
        rect = {};
        return;
      }
      rect.margins[i] = *value;
    }
  }

  // A picture set: each member is hexadecimal PNG text; "" clears the picture, text without
  // the PNG signature (or not hexadecimal) leaves it unchanged.
  void pictures(const json* parent, const char* name, TImageJSON& set) {
    // Unlike fonts and positions, the set is not reset. A picture absent from this document keeps
    // the value of the style that was copied.
    const json* object = parent ? this->object(*parent, name, false) : nullptr;
    if (!object) return;
    picture(*object, "image_nor", set.normal);
    picture(*object, "image_hover", set.hover);
    picture(*object, "image_down", set.down);
    picture(*object, "image_disable", set.disabled);
    picture(*object, "image_mask", set.mask);
  }

 private:
  // A whole number, also written as a float (its whole part) or as quoted decimal text.
  static std::optional<std::int64_t> wholeNumber(const json& value) {
    // Unsigned values above the int64 maximum are refused. Floats must lie strictly between -4e9
    // and 5e9 and are cut toward zero, e.g. 12.9 gives 12 and -3.7 gives -3. Quoted text has at
    // most 12 characters, all digits after an optional leading minus, so it cannot overflow; "-",
    // "+5", "1.0" and " 5" are refused.
    if (value.is_number_unsigned()) {
      const std::uint64_t u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
      return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
      const double d = value.get<double>();
      if (!(d > -4e9 && d < 5e9)) return std::nullopt;  // also NaN
      return static_cast<std::int64_t>(d);
    }
    if (value.is_string()) {
      const std::string& text = value.get_ref<const std::string&>();
      if (text.empty() || text.size() > 12) return std::nullopt;
      std::size_t i = text[0] == '-' ? 1 : 0;
      if (i == text.size()) return std::nullopt;
      std::int64_t n = 0;
      for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        n = n * 10 + (text[i] - '0');
      }
      return text[0] == '-' ? -n : n;
    }
    return std::nullopt;
  }

  // Layout values must lie within ±kMaxLayoutValue. Colours accept the int32 minimum through the
  // uint32 maximum and keep the low 32 bits, e.g. 4294967295 becomes -1 and -1 stays -1.
  static std::optional<int> checkedNumber(const json& value, NumberKind kind) {
    const std::optional<std::int64_t> whole = wholeNumber(value);
    if (!whole) return std::nullopt;
    const std::int64_t number = *whole;
    if (kind == NumberKind::Layout) {
      if (number < -kMaxLayoutValue || number > kMaxLayoutValue) return std::nullopt;
      return static_cast<int>(number);
    }
    if (number < std::numeric_limits<std::int32_t>::min() ||
        number > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
      return std::nullopt;
    }
    // A colour is a 32-bit pattern (system colours have the top bit set).
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
  }

  // The text must contain the signature digits somewhere and have an even length. Each pair of hex
  // digits then becomes one byte, and any non-hex pair leaves the target unchanged. When
  // pngDeclaredSize reports a width, offerPictureFits must accept the bytes; a picture whose size
  // cannot be read is kept without that check.
  void picture(const json& set, const char* name, OfferPicture& target) {
    auto it = set.find(name);
    if (it == set.end()) return;
    if (!it->is_string()) {
      trace(std::string("style picture ") + name + " is no text: left as it was");
      return;
    }
    const std::string& hex = it->get_ref<const std::string&>();
    if (hex.empty()) {
      target = {};
      return;
    }
    if (toLower(hex).find("89504e47") == std::string::npos || hex.size() % 2 != 0) return;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      int high = digit(hex[i]);
      int low = digit(hex[i + 1]);
      if (high < 0 || low < 0) return;
      bytes.push_back(static_cast<char>(high * 16 + low));
    }
    if (pngDeclaredSize(bytes).width > 0 && !offerPictureFits(bytes)) {
      trace(std::string("style picture ") + name + " refused: larger than a page can show");
      return;
    }
    target.png = std::move(bytes);
  }

  void trace(const std::string& line) const {
    if (trace_) trace_(line);
  }

  bool ok_ = true;
  std::function<void(const std::string&)> trace_;
};

}  // namespace

// ---- TInstallJSONHelper -------------------------------------------------------------------

TInstallJSONHelper::TInstallJSONHelper(OfferPictureSource* pictures)
    : pictures_(pictures),
      pictureChanged_(std::make_shared<std::function<void(TBaseImageJSONData&)>>()) {}

TInstallJSONHelper::~TInstallJSONHelper() = default;

// The handler sits in a shared holder that background callbacks reach through a weak pointer, so a
// new handler also applies to fetches that have already started.
void TInstallJSONHelper::SetOnPictureChanged(std::function<void(TBaseImageJSONData&)> handler) {
  *pictureChanged_ = std::move(handler);
}

void TInstallJSONHelper::trace(const std::string& line) const {
  if (trace_) trace_(line);
}

// A document that cannot be decoded, is not an object, or has no non-empty key_word sets
// loadFailed_. Nothing here clears that flag again.
bool TInstallJSONHelper::ParseContent(std::string_view packed) {
  std::optional<json> document = decodePackedDocument(packed);
  const std::string* name = nullptr;
  if (document && document->is_object()) name = stringMember(*document, "key_word");
  if (!name || name->empty()) {
    loadFailed_ = true;
    return false;
  }
  // A look-up takes the first entry of an offer, so its document is kept once however often the
  // selection meets the offer; and only so many offers are kept at all.
  const std::string key = toLower(*name);
  if (std::find(contentNames_.begin(), contentNames_.end(), key) != contentNames_.end())
    return true;
  // This refusal returns false but leaves loadFailed_ clear, unlike a malformed document.
  if (contentNames_.size() >= kMaxContentDocuments) {
    trace("content document of " + *name + " not kept: too many offers");
    return false;
  }
  // Entries keep the document's own spelling of the name; only the duplicate check uses the
  // lowercase key.
  contentNames_.push_back(key);
  readLocation(*document, "location_welcome", *name, welcomeEntries_);
  readLocation(*document, "location_combination", *name, comboEntries_);
  readLocation(*document, "location_after_welcome", *name, singleEntries_);
  return true;
}

// A document with any other key_word is accepted and ignored. Common, combo and single start as
// copies of the current styles, and welcome starts from defaults. They replace the current styles
// only when ok_ survives, so a refused document leaves the previous style in place.
bool TInstallJSONHelper::ParseStyle(std::string_view packed) {
  std::optional<json> document = decodePackedDocument(packed);
  if (!document || !document->is_object()) {
    loadFailed_ = true;
    return false;
  }
  const std::string* keyWord = stringMember(*document, "key_word");
  if (!keyWord || *keyWord != "display_settings") return true;

  TCommonStyle common = common_;
  TWelcomeStyle welcome;
  TComboStyle combo = combo_;
  TSingleStyle single = single_;
  StyleReader r(trace_);
  const json& doc = *document;
  using K = NumberKind;
  r.number(&doc, "installer_height", common.installerHeight, K::Layout, true);
  r.number(&doc, "installer_width", common.installerWidth, K::Layout, true);

  const json* fonts = r.object(doc, "font_setting", true);
  const json* pics = r.object(doc, "pic_setting", true);
  const json* w = r.object(doc, "welcome_setting", true);
  const json* c = r.object(doc, "combination_setting", true);
  const json* s = r.object(doc, "single_setting", true);

  // yes_btn is required. If it is missing, r.number gets a null parent and just zeroes each field;
  // ok_ has already been cleared.
  const json* yes = fonts ? r.object(*fonts, "yes_btn", true) : nullptr;
  if (fonts) {
    r.number(yes, "size", common.yesButtonFont.size, K::Layout, true);
    r.number(yes, "nor_color", common.yesButtonFont.norColor, K::Colour, true);
    r.number(yes, "hover_color", common.yesButtonFont.hoverColor, K::Colour, true);
    r.number(yes, "down_color", common.yesButtonFont.downColor, K::Colour, true);
    r.number(yes, "dis_color", common.yesButtonFont.disColor, K::Colour, true);
  }
  r.font(fonts, "welcome_checkbox", welcome.checkBoxFont);
  r.font(fonts, "welcome_label", welcome.labelFont);
  r.font(fonts, "combo_label", combo.labelFont);
  r.font(fonts, "combination_title", combo.titleFont);
  r.font(fonts, "combination_bullet", combo.bulletFont);
  r.font(fonts, "combination_legal", combo.legalFont);
  r.font(fonts, "radio_checkbox", combo.radioFont);
  // Single pages have no radio font of their own in the document, so they copy the radio_checkbox
  // font read for the combination page.
  single.radioFont = combo.radioFont;
  r.font(fonts, "single_label", single.labelFont);
  r.font(fonts, "single_title", single.titleFont);
  r.font(fonts, "single_subtitle", single.subtitleFont);
  r.font(fonts, "single_1_bullet", single.firstBulletFont);
  r.font(fonts, "single_2_bullet", single.secondBulletFont);

  r.pictures(pics, "checkbox_image", common.checkBox);
  r.pictures(pics, "uncheckbox_image", common.uncheckBox);
  r.pictures(pics, "radio_image", common.radio);
  r.pictures(pics, "unradio_image", common.unradio);
  r.pictures(pics, "btn_yes_image", common.yesButtonImages);
  r.margins(pics, "btn_image_option", common.yesButtonImageOption);
  r.pictures(pics, "combo_label_image", combo.labelImages);
  r.pictures(pics, "combo_bullet_checkitem", combo.bulletCheckItemImages);
  r.pictures(pics, "combination_bg", combo.panelBackgroundImages);
  r.pictures(pics, "combination_check_image", combo.checkImages);
  r.pictures(pics, "combination_uncheck_image", combo.uncheckImages);
  r.margins(pics, "combo_label_image_option", combo.labelImageOption);
  r.margins(pics, "combination_bg_image_option", combo.panelBackgroundImageOption);
  r.pictures(pics, "single_label_image", single.labelImages);
  r.pictures(pics, "single_label_image_ex", single.extendedLabelImages);
  r.pictures(pics, "single_bullet_checkitem", single.bulletCheckItemImages);
  r.margins(pics, "single_label_image_option", single.labelImageOption);
  r.margins(pics, "single_label_image_option_ex", single.extendedLabelImageOption);

  // The colour and spacing members of each setting are required; their absence refuses the
  // document.
  r.number(w, "color_bg", welcome.backgroundColor, K::Colour, true);
  r.number(w, "show_height", welcome.panelHeight, K::Layout, true);
  r.number(w, "left_offset", welcome.leftOffset, K::Layout, true);
  r.number(w, "space_line", welcome.lineSpacing, K::Layout, true);

  r.number(c, "color_bg_top", combo.topColor, K::Colour, true);
  r.number(c, "color_bg_btm", combo.bottomColor, K::Colour, true);
  r.number(c, "bullet_spaceline", combo.bulletSpacing, K::Layout, true);
  r.position(c, "label", combo.label);
  r.position(c, "combination_left", combo.leftPanel);
  r.position(c, "combination_right", combo.rightPanel);
  r.position(c, "image", combo.image);
  r.position(c, "icon", combo.icon);
  r.position(c, "title", combo.title);
  r.position(c, "bullet", combo.bullet);
  r.position(c, "bullet_checkitem", combo.bulletCheckItem);
  r.position(c, "legal", combo.legal);
  r.position(c, "check_yes", combo.checkYes);
  r.position(c, "check_no", combo.checkNo);
  r.position(c, "btn_pos", combo.button);

  r.number(s, "color_bg_top", single.topColor, K::Colour, true);
  r.number(s, "color_bg_btm", single.bottomColor, K::Colour, true);
  r.number(s, "bullet_spaceline", single.bulletSpacing, K::Layout, true);
  r.position(s, "label_ex", single.extendedLabel);
  r.position(s, "label", single.label);
  r.position(s, "image", single.image);
  r.position(s, "icon", single.icon);
  r.position(s, "title", single.title);
  r.position(s, "subtitle", single.subtitle);
  r.position(s, "bullet", single.bullet);
  r.position(s, "bullet_checkitem", single.bulletCheckItem);
  r.position(s, "check_yes", single.checkYes);
  r.position(s, "check_no", single.checkNo);
  r.position(s, "btn_pos", single.button);

  // ok_ is cleared only by a missing required object or member, or by a present member that is not
  // an object. Unreadable numbers, margins and pictures are traced and leave their defaults
  // without refusing the document.
  if (!r.ok()) {
    trace("style document refused: a required member is missing");
    loadFailed_ = true;
    return false;
  }
  common_ = std::move(common);
  welcome_ = std::move(welcome);
  combo_ = std::move(combo);
  single_ = std::move(single);
  return true;
}

// For a non-English request, first resolves the English entry by a recursive call, which also
// loads the English pictures. Then returns the first entry whose name and language match
// regardless of case, after filling its empty fields from English. With no entry of its own, the
// English one is returned, or null when neither exists.
template <typename Entry>
Entry* TInstallJSONHelper::find(std::vector<std::shared_ptr<Entry>>& list, std::string_view name,
                                std::string_view language) {
  constexpr bool kPictures = std::is_base_of_v<TBaseImageJSONData, Entry>;
  Entry* english = nullptr;
  if (!equalsIgnoreCase(language, kEnglish)) {
    english = find(list, name, kEnglish);
  }
  for (const std::shared_ptr<Entry>& entry : list) {
    if (!equalsIgnoreCase(entry->name, name) || !equalsIgnoreCase(entry->language, language)) {
      continue;
    }
    if (english) {
      fillFromEnglish(*entry, *english);
      if constexpr (std::is_same_v<Entry, TWelcomeLan>) {
        if (entry->legalEx.empty()) entry->legalEx = english->legalEx;
      }
      if constexpr (std::is_same_v<Entry, TSingleLan>) {
        if (entry->subtitle.empty()) entry->subtitle = english->subtitle;
      }
      if constexpr (kPictures) fillPicturesFromEnglish(*entry, *english);
    }
    if constexpr (kPictures) LoadImages(*entry);
    return entry.get();
  }
  return english;
}

// Only empty fields are filled, so repeated look-ups never overwrite the entry's own text.
void TInstallJSONHelper::fillFromEnglish(TBaseJSONData& entry, const TBaseJSONData& english) {
  auto fill = [](std::string& own, const std::string& other) {
    if (own.empty()) own = other;
  };
  fill(entry.label, english.label);
  fill(entry.labelKelvra, english.labelKelvra);
  fill(entry.legalText, english.legalText);
  fill(entry.legalLink1, english.legalLink1);
  fill(entry.legalLink2, english.legalLink2);
  fill(entry.checkText, english.checkText);
  fill(entry.checkLink1, english.checkLink1);
  fill(entry.checkLink2, english.checkLink2);
  fill(entry.noText, english.noText);
}

void TInstallJSONHelper::fillPicturesFromEnglish(TBaseImageJSONData& entry,
                                                 const TBaseImageJSONData& english) {
  auto fill = [](std::string& own, const std::string& other) {
    if (own.empty()) own = other;
  };
  fill(entry.imageUrl, english.imageUrl);
  fill(entry.iconUrl, english.iconUrl);
  fill(entry.title, english.title);
  fill(entry.yesButtonText, english.yesButtonText);
  fill(entry.noButtonText, english.noButtonText);
  // Bullets are merged by position: English bullets beyond the entry's own count are appended.
  // E.g. own [a] with English [x, y] gives [a, y].
  for (std::size_t i = 0; i < english.bullets.size(); ++i) {
    if (i < entry.bullets.size()) {
      fill(entry.bullets[i], english.bullets[i]);
    } else {
      entry.bullets.push_back(english.bullets[i]);
    }
  }
  // Once the entry's own pictures are loaded, they are kept. When both URLs match the English
  // ones, ignoring case, and English has loaded, the pictures are shared and the entry is marked
  // loaded, so LoadImages then does nothing.
  if (entry.imagesLoaded) return;
  if (equalsIgnoreCase(entry.imageUrl, english.imageUrl) &&
      equalsIgnoreCase(entry.iconUrl, english.iconUrl) && english.imagesLoaded) {
    // The same pictures: no second fetch.
    entry.image = english.image;
    entry.icon = english.icon;
    entry.imagesLoaded = true;
  } else if (background_) {
    // Placeholders until the entry's own pictures arrive; one that arrived already stays.
    if (entry.image.empty()) entry.image = english.image;
    if (entry.icon.empty()) entry.icon = english.icon;
  }
}

// Does nothing when the entry is already loaded or has fetches pending. Without a picture source,
// the entry is marked loaded with no pictures. In background mode, the entry's shared_ptr is
// looked up in the combo and single lists so callbacks can hold a weak reference; an entry found
// in neither gets no fetch and stays unloaded.
void TInstallJSONHelper::LoadImages(TBaseImageJSONData& entry) {
  if (entry.imagesLoaded || entry.pendingFetches > 0) return;
  if (!pictures_) {
    entry.imagesLoaded = true;
    return;
  }
  if (background_) {
    std::shared_ptr<TBaseImageJSONData> shared;
    for (const auto& e : comboEntries_) {
      if (e.get() == &entry) shared = e;
    }
    for (const auto& e : singleEntries_) {
      if (e.get() == &entry) shared = e;
    }
    if (shared) fetchInBackground(shared);
    return;
  }
  // Each non-empty URL is fetched with fetchNow. A failure is traced and leaves the old picture,
  // and the entry is still marked loaded below, so a failed picture is not tried again.
  auto fetch = [&](const std::string& url, OfferPicture& target, const char* what) {
    if (url.empty()) return;
    trace(std::string("Download ") + what + ":" + entry.name);
    trace(std::string("Download ") + what + "URL:" + url);
    std::string error;
    std::optional<OfferPicture> picture = pictures_->fetchNow(url, error);
    if (picture) {
      target = std::move(*picture);
      trace(std::string("Download ") + what + " OK");
    } else {
      trace(std::string("Download Product ") + what + " Error:" + url);
      trace("Error:" + error);
    }
  };
  fetch(entry.imageUrl, entry.image, "Image");
  fetch(entry.iconUrl, entry.icon, "Icon");
  entry.imagesLoaded = true;
}

// Callbacks hold only weak pointers, so an entry or handler released before its fetch finishes is
// skipped. The entry becomes loaded when the last pending fetch finishes, whether it succeeded or
// failed. Each success replaces its picture and calls the picture-changed handler if one is set.
void TInstallJSONHelper::fetchInBackground(const std::shared_ptr<TBaseImageJSONData>& entry) {
  std::weak_ptr<TBaseImageJSONData> weakEntry = entry;
  std::weak_ptr<std::function<void(TBaseImageJSONData&)>> weakHandler = pictureChanged_;
  auto start = [&](const std::string& url, OfferPicture TBaseImageJSONData::*member) {
    ++entry->pendingFetches;
    pictures_->fetchLater(url, [weakEntry, weakHandler, member](std::optional<OfferPicture> got) {
      std::shared_ptr<TBaseImageJSONData> target = weakEntry.lock();
      if (!target) return;  // the helper is gone
      if (--target->pendingFetches == 0) target->imagesLoaded = true;
      if (!got) return;  // failures are silent here; a placeholder stays
      (*target).*member = std::move(*got);
      if (auto handler = weakHandler.lock(); handler && *handler) (*handler)(*target);
    });
  };
  // Both fetches are counted before either can arrive.
  bool image = !entry->imageUrl.empty();
  bool icon = !entry->iconUrl.empty();
  // With no URL at all there is nothing to wait for, so the entry is marked loaded at once.
  if (!image && !icon) {
    entry->imagesLoaded = true;
    return;
  }
  if (image) start(entry->imageUrl, &TBaseImageJSONData::image);
  if (icon) start(entry->iconUrl, &TBaseImageJSONData::icon);
}

// Welcome entries carry no pictures, so this look-up only merges the English texts.
TWelcomeLan* TInstallJSONHelper::FindWelcomeLan(std::string_view name, std::string_view language) {
  return find(welcomeEntries_, name, language);
}

TComboLan* TInstallJSONHelper::FindComboLan(std::string_view name, std::string_view language) {
  return find(comboEntries_, name, language);
}

TSingleLan* TInstallJSONHelper::FindSingleLan(std::string_view name, std::string_view language) {
  return find(singleEntries_, name, language);
}

}  // namespace kvr
