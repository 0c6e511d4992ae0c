// Where everything on the offer frames stands: the welcome panel, the one-offer page and the
// two-offer page, computed from their content (the style's positions, offsets and sizes) and from
// the sizes the window measures (texts in their fonts, the toolkit's marks and buttons). Any
// window draws these rectangles as they are, so the layout rules live here once.
//
// The style's design (its installer width and height) is centred in the page the window gives;
// a design larger than the page is cut to it. A control that would stand outside the page (or a
// part of a two-offer panel outside its panel) is moved back inside and shrunk to fit, and the
// move is traced and listed in `clamped`: no document can hide a choice, a link or "Next".
#pragma once

#include <array>
#include <string>
#include <vector>

#include "offers/offer_images.h"
#include "offers/offer_page_content.h"

namespace kvr {

struct OfferRect {
  int x = 0, y = 0, width = 0, height = 0;
  int right() const { return x + width; }  // one past the last column
  int bottom() const { return y + height; }
  bool within(OfferSize area) const {
    return x >= 0 && y >= 0 && right() <= area.width && bottom() <= area.height;
  }
  bool operator==(const OfferRect&) const = default;
};

// What the window measures for the layout.
class OfferMeasure {
 public:
  virtual ~OfferMeasure() = default;
  // A plain text (linked: with its "<a>" items drawn as links) in font: on one line when
  // maxWidth <= 0 or it fits, else wrapped at maxWidth (its width then at most maxWidth).
  virtual OfferSize text(const std::string& text, const OfferFont& font, int maxWidth,
                         bool linked) const = 0;
  // The height of one line of text in font.
  virtual int lineHeight(const OfferFont& font) const = 0;
  // The marks of the choices and of the check boxes when the style gives no picture for them.
  virtual OfferSize choiceMark() const = 0;
  virtual OfferSize checkMark() const = 0;
  // A push button with caption in font, before the style's sizes.
  virtual OfferSize button(const std::string& caption, int pixelSize) const = 0;
  virtual OfferSize closeButton() const = 0;
};

// The "Yes"/"No" choice, "Next" and the close button, as both page kinds place them.
struct OfferChoiceLayout {
  OfferRect yesMark, yesLine, noMark, noLine, next, close;
};

// A vertical list of bullet lines with their ticks; only the shown ones.
struct OfferBulletsLayout {
  std::vector<OfferRect> lines, marks;
};

struct SingleOfferLayout {
  OfferSize page;
  OfferRect tag, icon, image, title, subtitle;
  bool subtitleShown = false;
  OfferBulletsLayout bullets;
  OfferChoiceLayout choice;
  std::vector<std::string> clamped;  // names of the controls moved into the page
};

// One side of a two-offer page. The panel is in page coordinates, its parts in the panel's.
struct OfferPanelLayout {
  OfferRect panel, box, image, icon, title;
  OfferBulletsLayout bullets;
  OfferRect legal;  // in page coordinates, under the panel
};

struct TwoOfferLayout {
  OfferSize page;
  OfferRect tag;
  OfferPanelLayout left, right;
  OfferChoiceLayout choice;
  std::vector<std::string> clamped;
};

struct WelcomeLayout {
  OfferSize panel;
  OfferRect title, legal;
  std::array<OfferRect, 2> boxes, lines;  // only the first offers.size() are used
  std::vector<std::string> clamped;
};

// The gap between a choice's mark and its line, and between an icon and its title.
inline constexpr int kOfferMarkGap = 10;
inline constexpr int kOfferIconGap = 6;
// The tag's padding around its text when the style gives no picture margins.
inline constexpr OfferSlices kOfferTagPadding{16, 4, 16, 4};
// The most bullet lines a page shows.
inline constexpr int kOfferMaxBullets = 6;

SingleOfferLayout layoutSingleOfferPage(const SingleOfferContent& content, OfferSize page,
                                        const OfferMeasure& measure);
TwoOfferLayout layoutTwoOfferPage(const TwoOfferContent& content, OfferSize page,
                                  const OfferMeasure& measure);
// panel: the welcome panel's width and the height it has when the style gives none.
WelcomeLayout layoutWelcomePanel(const WelcomeFrameContent& content, OfferSize panel,
                                 const OfferMeasure& measure);

}  // namespace kvr
