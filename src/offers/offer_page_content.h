#pragma once
// What an offer frame shows, as plain data: texts, picture bytes, colours, positions and the
// initial check states. Texts with links are OfferLinkedText: "<a>caption</a>" items, item 0
// opening link1 and item 1 link2; everything else in such a text is shown as plain text. The frames
// draw it and turn the user's choices into flags; the offer documents are translated into these
// structs by offers/offer_frame_content.h.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "offers/offer_text_links.h"

namespace kvr {

// A font as the offer style gives it: pixel height and RGB colour (0xRRGGBB) of the text and of
// its link items. A pixel size of 0 keeps the skin's font and colour.
struct OfferFont {
  int pixelSize = 0;
  std::uint32_t rgb = 0xFFFFFF;
  int linkPixelSize = 0;
  std::uint32_t linkRgb = 0x8AB4FF;
};

// A place on a page: the offer style's position entry.
struct OfferPos {
  int top = 0, left = 0, height = 0, width = 0, minWidth = 0, maxWidth = 0;
};

// A picture's encoded bytes (PNG); empty when there is none.
using OfferPictureBytes = std::string;

// A picture of the style for each state of a control; an empty one falls back to normal, an
// empty normal to the skin's look.
struct OfferPictureSet {
  OfferPictureBytes normal, hover, down, disabled, mask;
  bool empty() const { return normal.empty(); }
};

// The margins of a stretchable picture that keep their size when it is stretched.
struct OfferSlices {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The "Next" button's font: pixel size (0: the skin's) and its text colour in each state.
struct OfferButtonFont {
  int pixelSize = 0;
  std::uint32_t normalRgb = 0xFFFFFF, hoverRgb = 0xFFFFFF, downRgb = 0xFFFFFF,
                disabledRgb = 0xFFFFFF;
};

// The two flags an offer's choice sets.
struct OfferFlags {
  bool picked = false;
  bool install = false;
  bool operator==(const OfferFlags&) const = default;
};

// The welcome panel under "Install Now": a title, one or two offer check boxes with their
// lines, and a legal line.
struct WelcomeFrameContent {
  struct Offer {
    OfferLinkedText line;
    bool tickedAtStart = false;  // the offer asks to be ticked when the panel is first built
  };
  std::uint32_t backgroundRgb = 0x1B1C21;
  OfferPictureSet checkOn, checkOff;  // the check boxes' ticked and unticked pictures
  OfferFont labelFont;                // title and legal line
  OfferFont checkFont;                // the offer lines
  int panelHeight = 0;                // 0: the parent's height
  int leftOffset = 0;
  int lineSpacing = 0;
  std::string title;
  std::vector<Offer> offers;  // at most two are shown
  OfferLinkedText legal;
};

// The parts an offer page shares between its one-offer and two-offer forms.
struct OfferPageCommon {
  int width = 0, height = 0;  // 0: the parent's size
  std::uint32_t topRgb = 0x20222B, bottomRgb = 0x15161A;
  std::string tag;
  OfferFont tagFont;
  OfferPos tagPos;
  OfferPictureSet tagPictures;
  OfferSlices tagSlices;
  OfferLinkedText yesLine;  // the "Yes" choice's text with its two links
  std::string noLine;
  OfferFont radioFont;
  OfferPictureSet radioOn, radioOff;  // the choices' chosen and unchosen pictures
  OfferPictureSet nextPictures;
  OfferSlices nextSlices;
  OfferButtonFont nextFont;
  std::string yesButtonText;    // Next's caption after "Yes"
  std::string noButtonText;     // Next's caption after "No"
  std::string nextTextAtStart;  // Next's caption before a choice; empty: yesButtonText
  bool yesAtStart = false;      // the offer asks for "Yes" to be chosen when the page is built
  OfferPos checkYes, checkNo, nextButton;
  std::string closeHint = "Close";
};

// The side of an offer on a page: its pictures, title and bullet lines.
struct OfferSide {
  OfferPictureBytes image, icon;
  std::string title;
  std::vector<std::string> bullets;  // at most six are shown
  OfferLinkedText legal;             // two-offer pages only
};

struct SingleOfferContent {
  OfferPageCommon page;
  OfferSide offer;
  std::string subtitle;
  OfferFont titleFont, subtitleFont, bulletFont;
  OfferPictureBytes bulletCheck;  // empty: the skin's tick
  OfferPos titlePos, subtitlePos, iconPos, imagePos, bulletPos, bulletCheckPos;
  int bulletSpacing = 0;
};

struct TwoOfferContent {
  OfferPageCommon page;
  OfferSide left, right;
  OfferFont titleFont, bulletFont, legalFont;
  OfferPictureBytes bulletCheck;
  OfferPictureSet panelPictures;  // the panels' background
  OfferSlices panelSlices;
  OfferPictureSet productOn, productOff;  // the product boxes' ticked and unticked pictures
  OfferPos leftPanel, rightPanel, titlePos, iconPos, imagePos, bulletPos, bulletCheckPos, legalPos;
  int bulletSpacing = 0;
};

// What an offer page hands back. Every callback may be empty.
struct OfferPageCallbacks {
  // "Next": after the flags are set and before next; the place for the page statistic.
  std::function<void()> beforeNext;
  // "Next" was pressed: whether "Yes" was chosen.
  std::function<void(bool accepted)> next;
  // The page's close button or Escape: the window's close request.
  std::function<void()> close;
  // A link item was clicked; only http and https addresses ever reach it.
  std::function<void(const std::string& url)> openLink;
  // An offer's flags changed (index 0 the single or left offer, 1 the right one).
  std::function<void(int offer, OfferFlags flags)> flagsChanged;
};

}  // namespace kvr
