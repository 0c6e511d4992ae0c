// Where the offer frames' controls stand, computed without a toolkit: the style's positions,
// the design centred in the page, and nothing a document says can put a control (above all the
// way to decline) outside the page.
#include "offers/offer_page_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "offers/fixed_offer_measure.h"

namespace kvr {
namespace {

using FixedMeasure = test::FixedOfferMeasure;

// A PNG header declaring width x height (the layout reads no more).
std::string pngHeader(std::uint32_t width, std::uint32_t height) {
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(v >> shift));
  return bytes;
}

OfferPageCommon common(int width, int height) {
  OfferPageCommon c;
  c.width = width;
  c.height = height;
  c.tag = "Recommended";
  c.yesLine = {"Yes, install both offers (<a>EULA</a>)", "", ""};
  c.noLine = "No, thanks";
  c.yesButtonText = "Next";
  c.noButtonText = "Skip these offers";
  return c;
}

// The two-offer style as the first demo document had it: offsets written as absolute places.
TwoOfferContent demoTwoOffers() {
  TwoOfferContent t;
  t.page = common(640, 420);
  t.page.tagPos = {12, 16, 20, 120};
  t.page.checkYes = {372, 16, 20, 300};
  t.page.checkNo = {394, 16, 20, 300};
  t.page.nextButton = {372, 504, 36, 120};
  t.leftPanel = {40, 16, 300, 296};
  t.rightPanel = {40, 328, 300, 296};
  t.imagePos = {8, 8, 150, 280};
  t.titlePos = {170, 64, 24, 220};
  t.bulletPos = {222, 28, 18, 260};
  t.bulletCheckPos = {224, 10, 12, 12};
  t.legalPos = {350, 16, 18, 608};
  t.bulletSpacing = 6;
  for (OfferSide* side : {&t.left, &t.right}) {
    side->title = "A product with a rather long name indeed";
    side->icon = pngHeader(48, 48);
    side->image = pngHeader(280, 150);
    side->bullets = {"One", "Two", "Three"};
    side->legal = {"By installing you accept the <a>EULA</a>", "", ""};
  }
  return t;
}

void expectInside(const OfferRect& r, OfferSize area, const std::string& what) {
  EXPECT_TRUE(r.within(area)) << what << " at " << r.x << "," << r.y << " " << r.width << "x"
                              << r.height << " outside " << area.width << "x" << area.height;
}

TEST(OfferPageLayout, NoDocumentPutsAControlOfTheTwoOfferPageOutsideThePage) {
  const OfferSize page{800, 560};
  const TwoOfferLayout layout = layoutTwoOfferPage(demoTwoOffers(), page, FixedMeasure());
  const OfferChoiceLayout& c = layout.choice;
  for (const auto& [rect, name] : {std::pair{c.yesMark, "yes mark"},
                                   {c.yesLine, "yes line"},
                                   {c.noMark, "no mark"},
                                   {c.noLine, "no line"},
                                   {c.next, "next"},
                                   {c.close, "close"},
                                   {layout.tag, "tag"},
                                   {layout.left.legal, "left legal"},
                                   {layout.right.legal, "right legal"},
                                   {layout.left.panel, "left panel"},
                                   {layout.right.panel, "right panel"}})
    expectInside(rect, page, name);
  for (const OfferPanelLayout* side : {&layout.left, &layout.right}) {
    const OfferSize panel{side->panel.width, side->panel.height};
    expectInside(side->box, panel, "product box");
    expectInside(side->title, panel, "title");
    // The title stands beside its icon, never over it.
    EXPECT_GE(side->title.x, side->icon.right() + kOfferIconGap);
  }
  // The "No" line was pushed below the page and the legal lines under it: moved in and listed.
  for (const char* moved : {"No", "legal line"})
    EXPECT_NE(std::find(layout.clamped.begin(), layout.clamped.end(), moved), layout.clamped.end())
        << moved;
  // The way to decline stays as reachable as the way to accept: same mark size, no overlap.
  EXPECT_EQ(c.noMark.width, c.yesMark.width);
  EXPECT_GE(c.noLine.y, c.yesLine.y);
}

TEST(OfferPageLayout, NegativeOrHugeStyleValuesStillLeaveEveryControlOnThePage) {
  const OfferSize page{800, 560};
  TwoOfferContent t = demoTwoOffers();
  t.leftPanel = {-32767, -500, -50, 32767};
  t.rightPanel = {32767, 32767, 32767, 32767};
  t.page.checkYes = {-32767, 32767, 0, -5};
  t.page.checkNo = {32767, -32767, 0, 32767};
  t.page.nextButton = {32767, 32767, 32767, 32767, 32767, -3};
  t.page.tagPos = {0, 0, 32767, 32767};
  t.bulletPos = {-32767, -32767, 0, -1};
  const TwoOfferLayout l = layoutTwoOfferPage(t, page, FixedMeasure());
  for (const OfferRect& r :
       {l.tag, l.left.panel, l.right.panel, l.left.legal, l.right.legal, l.choice.yesMark,
        l.choice.yesLine, l.choice.noMark, l.choice.noLine, l.choice.next, l.choice.close})
    expectInside(r, page, "control");
  for (const OfferPanelLayout* side : {&l.left, &l.right}) {
    const OfferSize panel{side->panel.width, side->panel.height};
    for (const OfferRect& r : side->bullets.lines) expectInside(r, panel, "bullet");
    expectInside(side->box, panel, "product box");
  }
}

TEST(OfferPageLayout, TheDesignIsCentredInThePageAndCutToIt) {
  struct Case {
    int designWidth, designHeight;
    int leftPanelX, leftPanelY;
  } cases[] = {
      {640, 420, 80 + 16, 70 + 40},  // smaller: centred
      {800, 560, 16, 40},            // the window's size
      {0, 0, 16, 40},                // none given: the page's
      {1200, 900, 16, 40},           // larger: cut to the page
  };
  for (const Case& k : cases) {
    TwoOfferContent t = demoTwoOffers();
    t.page.width = k.designWidth;
    t.page.height = k.designHeight;
    const TwoOfferLayout layout = layoutTwoOfferPage(t, {800, 560}, FixedMeasure());
    EXPECT_EQ(layout.left.panel.x, k.leftPanelX) << k.designWidth;
    EXPECT_EQ(layout.left.panel.y, k.leftPanelY) << k.designWidth;
  }
}

TEST(OfferPageLayout, ASingleOfferPageFollowsItsPositions) {
  SingleOfferContent s;
  s.page = common(800, 560);
  s.page.tagPos = {0, 0, 26, 180};
  s.page.checkYes = {420, 40, 0, 700};
  s.page.checkNo = {8, 40, 0, 700};
  s.page.nextButton = {490, 0, 40, 0, 160, 300};
  s.offer.title = "Quillfinch Notes";
  s.subtitle = "Keep your ideas";
  s.offer.icon = pngHeader(64, 64);
  s.offer.image = pngHeader(300, 170);
  s.offer.bullets = {"a", "b", "c", "d", "e", "f", "g"};
  s.titlePos = {70, 460, 0, 300};
  s.subtitlePos = {110, 460, 0, 300};
  s.iconPos = {60, 380, 64, 64};
  s.imagePos = {60, 40, 170, 300};
  s.bulletPos = {270, 64, 0, 680};
  s.bulletCheckPos = {0, 40, 0, 0};
  s.bulletSpacing = 8;
  const SingleOfferLayout l = layoutSingleOfferPage(s, {800, 560}, FixedMeasure());

  EXPECT_TRUE(l.clamped.empty());
  EXPECT_EQ(l.tag, (OfferRect{310, 0, 180, 26})) << "centred at the top";
  EXPECT_EQ(l.title, (OfferRect{460, 70, 16 * 7, 16}));
  // The icon is centred on title and subtitle together.
  EXPECT_EQ(l.icon.y, 70 + (126 - 70 - 64) / 2);
  EXPECT_EQ(l.image, (OfferRect{40, 60, 300, 170}));
  ASSERT_EQ(l.bullets.lines.size(), 6u) << "six bullets at most";
  EXPECT_EQ(l.bullets.lines[1].y, 270 + 16 + 8);
  EXPECT_EQ(l.bullets.marks[0].x, 40);
  // Yes at its place, No under it by its offset; each line right of its mark.
  EXPECT_EQ(l.choice.yesLine.y, 420);
  EXPECT_EQ(l.choice.yesLine.x, 40 + 18 + kOfferMarkGap);
  EXPECT_EQ(l.choice.noLine.y, l.choice.yesLine.bottom() + 8);
  // Next is as wide as its widest caption (within the style's bounds), centred.
  EXPECT_EQ(l.choice.next.width, std::max(160, 17 * 7 + 32));
  EXPECT_EQ(l.choice.next.x, (800 - l.choice.next.width) / 2);
  EXPECT_EQ(l.choice.next.height, 40);
  EXPECT_EQ(l.choice.close, (OfferRect{766, 0, 34, 34}));
}

TEST(OfferPageLayout, TheWelcomePanelIsCentredByItsRule) {
  for (int offers : {1, 2}) {
    WelcomeFrameContent w;
    w.panelHeight = 120;
    w.leftOffset = 30;
    w.lineSpacing = 6;
    w.title = "Recommended";
    for (int i = 0; i < offers; ++i) w.offers.push_back({{"Install an offer", "", ""}, false});
    w.legal = {"Legal <a>EULA</a>", "", ""};
    const WelcomeLayout l = layoutWelcomePanel(w, {600, 80}, FixedMeasure());
    EXPECT_EQ(l.panel, (OfferSize{600, 120}));
    const int b = 16 + 16 + offers * 20;  // title, legal line, rows as high as the check box
    EXPECT_EQ(l.title.y, (120 - b - 6 * (offers + 1)) / 2) << offers;
    EXPECT_EQ(l.boxes[0].y, l.title.bottom() + 6);
    EXPECT_EQ(l.lines[0].x, 30 + 20);
    EXPECT_EQ(l.legal.y, l.boxes[static_cast<std::size_t>(offers - 1)].bottom() + 6);
    EXPECT_TRUE(l.clamped.empty());
  }
  // Lines that cannot fit the panel are moved into it and traced.
  WelcomeFrameContent tall;
  tall.panelHeight = 40;
  tall.title = "Recommended";
  tall.offers.push_back({{std::string(400, 'x'), "", ""}, false});
  tall.legal = {"Legal", "", ""};
  const WelcomeLayout l = layoutWelcomePanel(tall, {300, 40}, FixedMeasure());
  EXPECT_FALSE(l.clamped.empty());
  for (const OfferRect& r : {l.title, l.boxes[0], l.lines[0], l.legal})
    expectInside(r, l.panel, "welcome");
}

TEST(OfferPictures, TheDeclaredSizeIsReadAndTooLargePicturesRefusedUndecoded) {
  struct Case {
    std::string bytes;
    OfferSize size;
    bool fits;
  } cases[] = {
      {pngHeader(48, 48), {48, 48}, true},
      {pngHeader(kMaxOfferPictureWidth, kMaxOfferPictureHeight), {1600, 1200}, true},
      {pngHeader(kMaxOfferPictureWidth + 1, 10), {1601, 10}, false},
      {pngHeader(10, kMaxOfferPictureHeight + 1), {10, 1201}, false},
      {pngHeader(5600, 5600), {5600, 5600}, false},
      {pngHeader(0xFFFFFFFFu, 1), {0x7FFFFFFF, 1}, false},
      {pngHeader(0, 5), {}, false},
      {"GIF89a not a png at all....", {}, false},
      {pngHeader(48, 48).substr(0, 20), {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pngDeclaredSize(c.bytes), c.size) << c.size.width;
    EXPECT_EQ(offerPictureFits(c.bytes), c.fits) << c.size.width;
  }
}

}  // namespace
}  // namespace kvr
