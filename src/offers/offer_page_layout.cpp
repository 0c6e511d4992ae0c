/*
 * Computes every rectangle of the welcome panel and of the one- and two-offer pages from their
 * content and from the sizes an OfferMeasure reports, without drawing anything. Each page function
 * first centres the style's design in the page with designIn, then places the tag and the offer's
 * parts, and places the Yes/No choice with "Next" and the close button last. Picture sizes come
 * from the PNG headers through shownSize, so a missing or oversized picture takes no room. Each
 * placed control then goes through clampInto or clampTogether, which move it back into its area
 * and append its name to the layout's clamped list, in the order the controls were placed.
 */
#include "offers/offer_page_layout.h"

#include <algorithm>

#include "platform/debug_trace.h"

namespace kvr {
namespace {

// The skin's bullet tick when the style gives none.
constexpr OfferSize kSkinBulletMark{16, 16};
// Room kept free at the end of a line that has no width of its own.
constexpr int kLineEndMargin = 16;

// Where the style's design stands in the page: centred, and cut to the page when larger.
struct Design {
  int x = 0, y = 0, width = 0, height = 0;
};

// A positive style size is cut to the page, and a zero or negative one takes the whole page; the
// space left over is split evenly on both sides. For example, page 800x600 with design 900x500
// gives width 800, height 500, x 0 and y 50.
Design designIn(OfferSize page, int width, int height) {
  Design d;
  d.width = width > 0 ? std::min(width, page.width) : page.width;
  d.height = height > 0 ? std::min(height, page.height) : page.height;
  d.x = (page.width - d.width) / 2;
  d.y = (page.height - d.height) / 2;
  return d;
}

// A picture as a window shows it: at its declared size, none when it is too large to be drawn.
OfferSize shownSize(const OfferPictureBytes& bytes) {
  // A picture that offerPictureFits refuses (no PNG, or larger than kMaxOfferPictureWidth by
  // kMaxOfferPictureHeight) gets 0 by 0, so it takes no room, and callers treat width 0 as no
  // picture.
  return offerPictureFits(bytes) ? pngDeclaredSize(bytes) : OfferSize{};
}

OfferSize pictureSize(const OfferPictureBytes& bytes, OfferSize fallback) {
  // The fallback mark size is used whenever the style's picture shows at width 0.
  const OfferSize shown = shownSize(bytes);
  return shown.width > 0 ? shown : fallback;
}

OfferRect unionOf(std::initializer_list<OfferRect*> rects) {
  // The list must not be empty, because its first entry is read before the loop. Zero-sized
  // rectangles still stretch the union to their position: {10,10,0,0} with {50,5,20,20} gives
  // {10,5,60,20}.
  OfferRect all = **rects.begin();
  for (const OfferRect* r : rects) {
    const int x = std::min(all.x, r->x), y = std::min(all.y, r->y);
    const int right = std::max(all.right(), r->right());
    const int bottom = std::max(all.bottom(), r->bottom());
    all = {x, y, right - x, bottom - y};
  }
  return all;
}

// Moves the rectangles (a control and what belongs to it) together so that they lie in area,
// shrinking the first when the group is larger than the area; what still sticks out then is cut
// to the area one by one.
void clampTogether(std::initializer_list<OfferRect*> rects, OfferSize area, const char* name,
                   std::vector<std::string>& clamped) {
  // A negative size from a document counts as none.
  for (OfferRect* r : rects) {
    r->width = std::max(0, r->width);
    r->height = std::max(0, r->height);
  }
  area = {std::max(0, area.width), std::max(0, area.height)};
  OfferRect all = unionOf(rects);
  // A group that already lies inside the area is left as it is and is not recorded.
  if (all.within(area)) return;
  OfferRect* first = *rects.begin();
  // Only the first rectangle absorbs the overflow, and never below width 0: a group 500 wide in a
  // 400-wide area takes 100 off the first one's width. When the spread of positions rather than
  // the first's size causes the overflow, the loop below still has to cut.
  first->width = std::max(0, first->width - std::max(0, all.width - area.width));
  first->height = std::max(0, first->height - std::max(0, all.height - area.height));
  all = unionOf(rects);
  // The whole group shifts by one offset, so its parts keep their places relative to each other. A
  // union at x -30, 100 wide, in a 400-wide area gives clamp(-30, 0, 300) = 0, so dx is 30; a
  // union still wider than the area is pinned to 0.
  const int dx = std::clamp(all.x, 0, std::max(0, area.width - all.width)) - all.x;
  const int dy = std::clamp(all.y, 0, std::max(0, area.height - all.height)) - all.y;
  for (OfferRect* r : rects) {
    r->x += dx;
    r->y += dy;
    // Each rectangle is then cut to the area on its own; its width is at most area.width here, so
    // the clamp's upper bound is never negative.
    r->width = std::min(r->width, area.width);
    r->height = std::min(r->height, area.height);
    r->x = std::clamp(r->x, 0, area.width - r->width);
    r->y = std::clamp(r->y, 0, area.height - r->height);
  }
  // The name is listed once per call, whether the group was only moved or also shrunk.
  clamped.emplace_back(name);
  debugTrace(std::string("offer layout: ") + name + " moved into the page");
}

void clampInto(OfferRect& rect, OfferSize area, const char* name,
               std::vector<std::string>& clamped) {
  clampTogether({&rect}, area, name, clamped);
}

OfferRect sized(int x, int y, OfferSize size) {
  return {x, y, size.width, size.height};
}

// Bullet lines from pos downwards in a box of the given width (from x0, y0): line i + 1 at line
// i's bottom + spacing; each tick at markLeft, centred on the line's first text line.
OfferBulletsLayout layoutBullets(const std::vector<std::string>& bullets, const OfferFont& font,
                                 const OfferPos& pos, int markLeft, OfferSize mark, int spacing,
                                 int x0, int y0, int roomWidth, const OfferMeasure& measure) {
  OfferBulletsLayout out;
  // At most kOfferMaxBullets lines are laid out, so lines and marks hold one entry per shown
  // bullet.
  const int shown = std::min(static_cast<int>(bullets.size()), kOfferMaxBullets);
  const int room = std::max(1, roomWidth - pos.left);
  // The wrap width is the position's width when one is given, never wider than the room right of
  // pos.left, and at least 1.
  const int maxWidth = pos.width > 0 ? std::min(pos.width, room) : room;
  const int firstLine = measure.lineHeight(font);
  // The tick is centred on one text line rather than on the whole wrapped bullet, then set 2 px
  // lower: a line height of 20 with a 16 px tick gives an offset of 4.
  const int markOffset = (firstLine - mark.height) / 2 + 2;
  int top = y0 + pos.top;
  for (int i = 0; i < shown; ++i) {
    const OfferSize size =
        measure.text(bullets[static_cast<std::size_t>(i)], font, maxWidth, false);
    out.lines.push_back(sized(x0 + pos.left, top, size));
    out.marks.push_back(sized(x0 + markLeft, top + markOffset, mark));
    // Measured heights include wrapping, so a long bullet pushes the following ones down.
    top += size.height + spacing;
  }
  return out;
}

std::string widestOf(const OfferMeasure& measure, int pixelSize,
                     std::initializer_list<const std::string*> captions) {
  std::string widest;
  // Starting at -1 makes the first caption win even when it measures 0 wide; on equal widths the
  // earlier caption stays.
  int width = -1;
  for (const std::string* caption : captions) {
    const int w = measure.button(*caption, pixelSize).width;
    if (w > width) {
      width = w;
      widest = *caption;
    }
  }
  return widest;
}

OfferRect layoutTag(const OfferPageCommon& common, const Design& d, const OfferMeasure& measure) {
  const OfferSize text = measure.text(common.tag, common.tagFont, 0, false);
  // Picture margins replace the default padding only when the tag has a normal picture and at
  // least one margin is non-zero.
  const bool slices =
      !common.tagPictures.empty() && (common.tagSlices.left || common.tagSlices.top ||
                                      common.tagSlices.right || common.tagSlices.bottom);
  const OfferSlices pad = slices ? common.tagSlices : kOfferTagPadding;
  // tagPos only sets a minimum size. For example, an 80x14 text with the default padding gives
  // 112x22, centred across the design at its top edge.
  const int width = std::max(text.width + pad.left + pad.right, common.tagPos.width);
  const int height = std::max(text.height + pad.top + pad.bottom, common.tagPos.height);
  return {d.x + (d.width - width) / 2, d.y, width, height};
}

// One choice: the mark at the position's left, its line after it, the mark centred on the line.
void layoutChoiceLine(const std::string& text, const OfferFont& font, bool linked,
                      const OfferPos& pos, int top, OfferSize mark, const Design& d, OfferSize page,
                      const OfferMeasure& measure, OfferRect& markRect, OfferRect& lineRect) {
  // With design x 0, width 800, pos.left 40 and a 16 px mark, the line starts at 66 and, having no
  // width of its own, wraps at 800 - 66 - 16 = 718. The wrap width is then kept between 1 and what
  // the page leaves beside the mark.
  const int lineLeft = d.x + pos.left + mark.width + kOfferMarkGap;
  const int fits = page.width - mark.width - kOfferMarkGap;  // the most that can stand anywhere
  int maxWidth = pos.width > 0 ? pos.width : d.x + d.width - lineLeft - kLineEndMargin;
  maxWidth = std::clamp(maxWidth, 1, std::max(1, fits));
  const OfferSize size = measure.text(text, font, maxWidth, linked);
  lineRect = sized(lineLeft, top, size);
  // The mark is centred on the line's whole measured height, so it stands above the line's top
  // when the mark is the taller of the two.
  markRect = sized(d.x + pos.left, top + (size.height - mark.height) / 2, mark);
}

OfferChoiceLayout layoutChoice(const OfferPageCommon& common, const Design& d, OfferSize page,
                               const OfferMeasure& measure, std::vector<std::string>& clamped) {
  OfferChoiceLayout out;
  // Both choices share one mark size, taken from the style's chosen picture or else from the
  // toolkit's choice mark.
  const OfferSize mark = pictureSize(common.radioOn.normal, measure.choiceMark());
  layoutChoiceLine(common.yesLine.text, common.radioFont, true, common.checkYes,
                   d.y + common.checkYes.top, mark, d, page, measure, out.yesMark, out.yesLine);
  // Yes is clamped before No is placed, because No's top is checkNo.top below Yes's clamped bottom
  // rather than an offset from the design's top. The line comes first in the group, so the line,
  // not the mark, is shrunk.
  clampTogether({&out.yesLine, &out.yesMark}, page, "Yes", clamped);
  layoutChoiceLine(common.noLine, common.radioFont, false, common.checkNo,
                   out.yesLine.bottom() + common.checkNo.top, mark, d, page, measure, out.noMark,
                   out.noLine);
  clampTogether({&out.noLine, &out.noMark}, page, "No", clamped);

  // "Next" keeps one width whatever its caption, so it does not jump when the choice changes.
  const std::string& first =
      common.nextTextAtStart.empty() ? common.yesButtonText : common.nextTextAtStart;
  const int pixelSize = common.nextFont.pixelSize;
  const OfferSize button = measure.button(
      widestOf(measure, pixelSize, {&first, &common.yesButtonText, &common.noButtonText}),
      pixelSize);
  const OfferPos& pos = common.nextButton;
  // maxWidth caps the width only when it is set, and never below minWidth: a button 90 wide with
  // minWidth 120 and maxWidth 100 gives 120.
  int width = std::max(button.width, pos.minWidth);
  if (pos.maxWidth > 0) width = std::min(width, std::max(pos.maxWidth, pos.minWidth));
  const int height = std::max(button.height, pos.height);
  // "Next" is centred across the design; of its position only top, height and the width bounds
  // count.
  out.next = {d.x + (d.width - width) / 2, d.y + pos.top, width, height};
  clampInto(out.next, page, "Next", clamped);

  const OfferSize close = measure.closeButton();
  // The close button sits in the page's top right corner and is not clamped.
  out.close = {page.width - close.width, 0, close.width, close.height};
  return out;
}

OfferPanelLayout layoutPanel(const TwoOfferContent& c, const OfferSide& side, const OfferPos& pos,
                             const Design& d, OfferSize page, const OfferMeasure& measure,
                             std::vector<std::string>& clamped, const char* name) {
  OfferPanelLayout out;
  // The panel is placed from the design's corner and clamped into the page. Its parts below use
  // panel coordinates and are clamped into the panel's clamped size.
  out.panel = {d.x + pos.left, d.y + pos.top, pos.width, pos.height};
  clampInto(out.panel, page, name, clamped);
  const OfferSize area{out.panel.width, out.panel.height};
  const int w = area.width;

  const OfferSize box = pictureSize(c.productOn.normal, measure.checkMark());
  // The product box stands in the panel's top right corner.
  out.box = sized(w - box.width, 0, box);
  clampInto(out.box, area, "product box", clamped);

  const OfferSize image = shownSize(side.image);
  // The picture is centred across the panel at imagePos.top.
  out.image = sized((w - image.width) / 2, c.imagePos.top, image);
  clampInto(out.image, area, "picture", clamped);

  // The title keeps beside its icon within the panel, wrapping when it is too long.
  const OfferSize icon = shownSize(side.icon);
  const int titleRoom = std::max(1, w - icon.width - kOfferIconGap - 2 * kOfferMarkGap);
  const OfferSize title = measure.text(side.title, c.titleFont, titleRoom, false);
  // Icon, gap and title are centred together, and the icon starts at 0 when they are wider than
  // the panel. The gap is kept even when no icon is shown.
  const int iconLeft = std::max(0, (w - icon.width - title.width - kOfferIconGap) / 2);
  out.title = sized(iconLeft + icon.width + kOfferIconGap, c.titlePos.top, title);
  out.icon = sized(iconLeft, out.title.y + (title.height - icon.height) / 2, icon);
  clampTogether({&out.title, &out.icon}, area, "title", clamped);

  const OfferSize mark = pictureSize(c.bulletCheck, kSkinBulletMark);
  out.bullets = layoutBullets(side.bullets, c.bulletFont, c.bulletPos, c.bulletCheckPos.left, mark,
                              c.bulletSpacing, 0, 0, w - kOfferMarkGap, measure);
  for (std::size_t i = 0; i < out.bullets.lines.size(); ++i)
    clampTogether({&out.bullets.lines[i], &out.bullets.marks[i]}, area, "bullet", clamped);

  // The legal line under the panel, flush with its right edge.
  const OfferSize legal = measure.text(side.legal.text, c.legalFont, std::max(1, w), true);
  // The legal line is in page coordinates, right-aligned to the panel and legalPos.top below it,
  // and is clamped into the page rather than the panel.
  out.legal = sized(out.panel.right() - legal.width, out.panel.bottom() + c.legalPos.top, legal);
  clampInto(out.legal, page, "legal line", clamped);
  return out;
}

}  // namespace

SingleOfferLayout layoutSingleOfferPage(const SingleOfferContent& c, OfferSize page,
                                        const OfferMeasure& measure) {
  SingleOfferLayout out;
  out.page = page;
  const Design d = designIn(page, c.page.width, c.page.height);
  out.tag = layoutTag(c.page, d, measure);
  clampInto(out.tag, page, "tag", out.clamped);

  // The title wraps when wider than its place; with a subtitle it then ends above it.
  OfferSize title = measure.text(c.offer.title, c.titleFont, 0, false);
  int titleTop = c.titlePos.top;
  out.subtitleShown = !c.subtitle.empty();
  // With a subtitle, the wrapped title's top is lifted so the title ends 6 px above the subtitle:
  // a subtitle top of 120 and a wrapped title 40 high give a title top of 74.
  if (c.titlePos.width > 0 && title.width > c.titlePos.width) {
    title = measure.text(c.offer.title, c.titleFont, c.titlePos.width, false);
    if (out.subtitleShown) titleTop = c.subtitlePos.top - title.height - 6;
  }
  out.title = sized(d.x + c.titlePos.left, d.y + titleTop, title);
  if (out.subtitleShown) {
    // A subtitle width of 0 keeps the subtitle on one line.
    const OfferSize subtitle = measure.text(c.subtitle, c.subtitleFont, c.subtitlePos.width, false);
    out.subtitle = sized(d.x + c.subtitlePos.left, d.y + c.subtitlePos.top, subtitle);
  }
  // The icon stands centred on the title (and subtitle).
  const OfferSize icon = shownSize(c.offer.icon);
  const int textBottom = out.subtitleShown ? out.subtitle.bottom() : out.title.bottom();
  out.icon =
      sized(d.x + c.iconPos.left, out.title.y + (textBottom - out.title.y - icon.height) / 2, icon);
  out.image = sized(d.x + c.imagePos.left, d.y + c.imagePos.top, shownSize(c.offer.image));
  // The icon was centred before anything is clamped, so it follows the title's unclamped place.
  // Title, subtitle, icon and picture are then clamped each on its own and may move apart.
  clampInto(out.title, page, "title", out.clamped);
  if (out.subtitleShown) clampInto(out.subtitle, page, "subtitle", out.clamped);
  clampInto(out.icon, page, "icon", out.clamped);
  clampInto(out.image, page, "picture", out.clamped);

  const OfferSize mark = pictureSize(c.bulletCheck, kSkinBulletMark);
  // Bullets are placed from the design's corner and may wrap up to kLineEndMargin short of its
  // right edge.
  out.bullets = layoutBullets(c.offer.bullets, c.bulletFont, c.bulletPos, c.bulletCheckPos.left,
                              mark, c.bulletSpacing, d.x, d.y, d.width - kLineEndMargin, measure);
  for (std::size_t i = 0; i < out.bullets.lines.size(); ++i)
    clampTogether({&out.bullets.lines[i], &out.bullets.marks[i]}, page, "bullet", out.clamped);

  // The choice comes last, so its names end the clamped list.
  out.choice = layoutChoice(c.page, d, page, measure, out.clamped);
  return out;
}

TwoOfferLayout layoutTwoOfferPage(const TwoOfferContent& c, OfferSize page,
                                  const OfferMeasure& measure) {
  TwoOfferLayout out;
  out.page = page;
  const Design d = designIn(page, c.page.width, c.page.height);
  out.tag = layoutTag(c.page, d, measure);
  clampInto(out.tag, page, "tag", out.clamped);
  // Tag, left panel, right panel and choice all append to the same clamped list, in this order.
  out.left = layoutPanel(c, c.left, c.leftPanel, d, page, measure, out.clamped, "left panel");
  out.right = layoutPanel(c, c.right, c.rightPanel, d, page, measure, out.clamped, "right panel");
  out.choice = layoutChoice(c.page, d, page, measure, out.clamped);
  return out;
}

WelcomeLayout layoutWelcomePanel(const WelcomeFrameContent& c, OfferSize panel,
                                 const OfferMeasure& measure) {
  WelcomeLayout out;
  // The panel keeps the given width; its height is the style's when that is positive.
  out.panel = {panel.width, c.panelHeight > 0 ? c.panelHeight : panel.height};
  const int w = out.panel.width;
  const int a = c.lineSpacing;
  const int left = c.leftOffset;
  // At most two offers are laid out; boxes and lines have two slots either way.
  const int n = std::min(static_cast<int>(c.offers.size()), 2);
  // Title and legal line wrap 15 px short of the right edge; the offer lines also leave room for
  // the box's width.
  const int room = std::max(1, w - left - 15);

  const OfferSize title = measure.text(c.title, c.labelFont, room, false);
  const OfferSize box = pictureSize(c.checkOn.normal, measure.checkMark());
  std::array<OfferSize, 2> lines{};
  int rows = 0;
  for (int i = 0; i < n; ++i) {
    lines[i] = measure.text(c.offers[static_cast<std::size_t>(i)].line.text, c.checkFont,
                            std::max(1, w - left - box.width - 15), true);
    rows += std::max(box.height, lines[i].height);
  }
  const OfferSize legal = measure.text(c.legal.text, c.labelFont, room, true);
  // The block is centred vertically with one spacing after the title and one after each row, n + 1
  // in all. Panel height 300, title 20, legal 30, two 24 px rows and spacing 10 give b = 98 and a
  // title top of (300 - 98 - 30) / 2 = 86.
  const int b = title.height + legal.height + rows;
  out.title = sized(left, (out.panel.height - b - a * (n + 1)) / 2, title);
  int rowTop = out.title.bottom() + a;
  for (int i = 0; i < n; ++i) {
    const int row = std::max(box.height, lines[i].height);
    // Box and line are each centred in a row as tall as the taller of them; the line starts right
    // at the box's edge with no gap.
    out.boxes[i] = sized(left, rowTop + (row - box.height) / 2, box);
    out.lines[i] = sized(left + box.width, rowTop + (row - lines[i].height) / 2, lines[i]);
    rowTop += row + a;
  }
  out.legal = sized(left, rowTop, legal);

  // Clamping comes after all rows are placed, so a moved title does not shift the rows. In each
  // row the line is shrunk before its box.
  clampInto(out.title, out.panel, "welcome title", out.clamped);
  for (int i = 0; i < n; ++i)
    clampTogether({&out.lines[i], &out.boxes[i]}, out.panel, "welcome offer", out.clamped);
  clampInto(out.legal, out.panel, "welcome legal line", out.clamped);
  return out;
}

}  // namespace kvr
