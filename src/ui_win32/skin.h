// The dark skin as GDI draws it: the design's colours and type sizes at the monitor's scale, and
// the looks of the owner-drawn controls in every state (hover, pressed, disabled, checked), with
// a focus ring whenever a control has the keyboard focus.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "app/window_design.h"
#include "ui_win32/win32_api.h"

namespace kvr::win32 {

enum class Role {
  kPrimary,        // Install Now, Install, Run Now, Yes, OK
  kSecondary,      // Browse..., Close after a failure, No
  kLink,           // Customize..., Back
  kTitleClose,     // the corner close buttons
  kTitleMinimize,  // the Download page's minimise button
  kIndicator,      // the carousel's dots
  kCheck,          // the two option check boxes
};

COLORREF rgb(design::Colour colour);

class Skin {
 public:
  explicit Skin(int dpi = 96) { setDpi(dpi); }
  ~Skin();
  Skin(const Skin&) = delete;
  Skin& operator=(const Skin&) = delete;

  void setDpi(int dpi);
  int dpi() const { return dpi_; }
  int scalePercent() const { return dpi_ * 100 / 96; }
  // Logical pixels to device pixels and back.
  int px(int logical) const { return MulDiv(logical, dpi_, 96); }
  int logical(int device) const { return MulDiv(device, 96, dpi_); }
  RECT box(const design::Box& box) const;

  // The window's type at a pixel size (logical), cached; with a text, in a face that has its
  // script (the system's interface face where it has it, else the first installed face that
  // does, so Arabic, Hebrew, CJK and Thai texts never show empty boxes).
  HFONT font(int pixels, bool semiBold = false, std::wstring_view text = {});
  // A text's size in logical pixels in that type, on one line or wrapped at wrapWidth.
  SIZE measure(std::wstring_view text, int pixels, bool semiBold = false, int wrapWidth = 0);

 private:
  int dpi_ = 96;
  std::map<std::tuple<int, bool, std::wstring>, HFONT> fonts_;
};

// What an owner-drawn control is showing.
struct ControlLook {
  Role role = Role::kPrimary;
  std::wstring_view text;
  bool hover = false;
  bool checked = false;
  int textPixels = 0;  // 0: the role's own size
};

// Draws an owner-drawn button over the background already in item.hDC.
void drawControl(Skin& skin, const DRAWITEMSTRUCT& item, const ControlLook& look);

void fillRect(HDC dc, const RECT& rect, COLORREF colour);
void roundRect(HDC dc, const RECT& rect, int radius, COLORREF fill, COLORREF border,
               int borderWidth);
void horizontalGradient(HDC dc, const RECT& rect, COLORREF from, COLORREF to);
// A text in the given type and colour; format: DrawText flags.
void drawText(Skin& skin, HDC dc, std::wstring_view text, RECT rect, int pixels, bool semiBold,
              COLORREF colour, UINT format);
// The face the window's type takes for a text.
const std::wstring& faceFor(std::wstring_view text);
// Whether a text runs right to left (it holds Hebrew or Arabic letters).
bool isRightToLeft(std::wstring_view text);

}  // namespace kvr::win32
