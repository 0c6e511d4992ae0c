/*
 * Turns the design's logical sizes and colours into GDI objects at the current DPI and draws the
 * owner-drawn controls with them. Skin caches one HFONT per size, weight and face, and empties
 * that cache when the DPI changes. The face comes from faceFor, which finds the script of the text
 * and the first installed face for it, and remembers both that choice and each face lookup for the
 * life of the process. drawControl reads the state from DRAWITEMSTRUCT and the role from
 * ControlLook, paints the fill, border, focus ring and text, and puts back every object it
 * selected.
 */
#include "ui_win32/skin.h"

#include <algorithm>
#include <map>
#include <vector>

namespace kvr::win32 {

namespace {

enum class Script { kLatin, kArabic, kHebrew, kKana, kHan, kHangul, kThai };

// Returns kKana at the first kana character. Otherwise the last Arabic, Hebrew, Hangul or Thai
// character wins, while Han only replaces Latin, so a text that mixes Han and Hangul gives Hangul
// in either order. Empty or Latin-only text gives kLatin.
Script scriptOf(std::wstring_view text) {
  Script found = Script::kLatin;
  for (const wchar_t c : text) {
    if (c >= 0x3040 && c <= 0x30ff) return Script::kKana;  // kana decides for Japanese
    if ((c >= 0x0600 && c <= 0x06ff) || (c >= 0xfb50 && c <= 0xfdff) ||
        (c >= 0xfe70 && c <= 0xfeff)) {
      found = Script::kArabic;
    } else if (c >= 0x0590 && c <= 0x05ff) {
      found = Script::kHebrew;
    } else if ((c >= 0xac00 && c <= 0xd7af) || (c >= 0x1100 && c <= 0x11ff)) {
      found = Script::kHangul;
    } else if (c >= 0x0e00 && c <= 0x0e7f) {
      found = Script::kThai;
    } else if ((c >= 0x4e00 && c <= 0x9fff) || (c >= 0x3400 && c <= 0x4dbf)) {
      if (found == Script::kLatin) found = Script::kHan;
    }
  }
  return found;
}

// The faces to try for a script, the system's own first.
const std::vector<const wchar_t*>& facesOf(Script script) {
  // Built once. Each of the seven Script values has an entry, so at() below never throws.
  static const std::map<Script, std::vector<const wchar_t*>> faces{
      {Script::kLatin, {L"Segoe UI", L"Noto Sans", L"DejaVu Sans", L"Tahoma"}},
      // Faces that hold Latin letters too: product names stand in these texts.
      {Script::kArabic, {L"Segoe UI", L"DejaVu Sans", L"Tahoma", L"Noto Sans Arabic"}},
      {Script::kHebrew, {L"Segoe UI", L"DejaVu Sans", L"Tahoma", L"Noto Sans Hebrew"}},
      {Script::kKana,
       {L"Yu Gothic UI", L"Meiryo UI", L"Noto Sans CJK JP", L"MS UI Gothic", L"Tahoma"}},
      {Script::kHan,
       {L"Microsoft YaHei UI", L"Microsoft YaHei", L"Noto Sans CJK SC", L"SimSun", L"Tahoma"}},
      {Script::kHangul, {L"Malgun Gothic", L"Noto Sans CJK KR", L"Gulim", L"Tahoma"}},
      {Script::kThai, {L"Leelawadee UI", L"Noto Sans Thai", L"Tahoma"}},
  };
  return faces.at(script);
}

// Each result, found or not, is cached by face name for the process, so a face is enumerated at
// most once. The callback returns 0 at the first match to stop the enumeration, and found stays
// false when nothing matches. LOGFONTW starts zeroed, so the copied name is terminated even when
// it is cut at LF_FACESIZE - 1.
bool faceInstalled(const wchar_t* face) {
  static std::map<std::wstring, bool> known;
  auto it = known.find(face);
  if (it != known.end()) return it->second;
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(
      screen, &wanted,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM data) -> int {
        *reinterpret_cast<bool*>(data) = true;
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  known.emplace(face, found);
  return found;
}

}  // namespace

// The colour holds red in bits 16 to 23, green in bits 8 to 15 and blue in the low byte; RGB packs
// them in GDI's order. 0x102030 gives red 0x10, green 0x20, blue 0x30.
COLORREF rgb(design::Colour colour) {
  return RGB((colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff);
}

Skin::~Skin() {
  for (auto& [key, font] : fonts_) DeleteObject(font);
}

// A DPI of zero or less falls back to 96. The same DPI with fonts already cached returns early;
// otherwise the cached fonts are deleted, because they were made at the old scale, and font()
// makes new ones when asked.
void Skin::setDpi(int dpi) {
  if (dpi <= 0) dpi = 96;
  if (dpi == dpi_ && !fonts_.empty()) return;
  dpi_ = dpi;
  for (auto& [key, font] : fonts_) DeleteObject(font);
  fonts_.clear();
}

// Each edge is scaled from its own logical position, so boxes that share an edge meet exactly; at
// 144 dpi, x 4 and width 6 give left 6 and right 15.
RECT Skin::box(const design::Box& b) const {
  return {px(b.x), px(b.y), px(b.x + b.width), px(b.y + b.height)};
}

// The first installed face in the script's list, else Tahoma. The choice is cached per script for
// the process, so a face installed later is not picked up. The returned reference stays valid
// because std::map never moves its nodes.
const std::wstring& faceFor(std::wstring_view text) {
  static std::map<Script, std::wstring> chosen;
  const Script script = scriptOf(text);
  auto it = chosen.find(script);
  if (it == chosen.end()) {
    std::wstring face = L"Tahoma";
    for (const wchar_t* candidate : facesOf(script)) {
      if (faceInstalled(candidate)) {
        face = candidate;
        break;
      }
    }
    it = chosen.emplace(script, face).first;
  }
  return it->second;
}

// The key includes the face, so one size and weight used for two scripts makes two fonts. The
// negative height asks for the character height rather than the cell height. fonts_ owns every
// font made here, and setDpi and the destructor free them, so callers must not delete them. A
// failed creation leaves null in the cache and is tried again next time.
HFONT Skin::font(int pixels, bool semiBold, std::wstring_view text) {
  const std::wstring& face = faceFor(text);
  auto& font = fonts_[{pixels, semiBold, face}];
  if (!font) {
    font = CreateFontW(-px(pixels), 0, 0, 0, semiBold ? FW_SEMIBOLD : FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, face.c_str());
  }
  return font;
}

// DT_CALCRECT draws nothing and only sizes rect: with wrapWidth the width is fixed and the height
// grows line by line, without it the text is one line. The result is rounded up to logical pixels
// with one extra: at 144 dpi a width of 31 device pixels gives logical(31 + 2 - 1) + 1 = 21 + 1 =
// 22.
SIZE Skin::measure(std::wstring_view text, int pixels, bool semiBold, int wrapWidth) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font(pixels, semiBold, text));
  RECT rect{0, 0, wrapWidth > 0 ? px(wrapWidth) : 0, 0};
  UINT format = DT_CALCRECT | DT_NOPREFIX | (wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  if (isRightToLeft(text)) format |= DT_RTLREADING;
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, format);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Rounded up, so a text measured here fits the box made from it.
  return {logical(rect.right - rect.left + px(1) - 1) + 1,
          logical(rect.bottom - rect.top + px(1) - 1) + 1};
}

// One Hebrew or Arabic letter is enough: a mostly Latin text that holds one counts as right to
// left.
bool isRightToLeft(std::wstring_view text) {
  return std::any_of(text.begin(), text.end(), [](wchar_t c) {
    return (c >= 0x0590 && c <= 0x08ff) || (c >= 0xfb1d && c <= 0xfdff) ||
           (c >= 0xfe70 && c <= 0xfefc);
  });
}

void fillRect(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// With a border, PS_INSIDEFRAME keeps the line inside rect. With no border, the null pen draws no
// outline and RoundRect leaves off the right and bottom pixel, so one is added to fill all of
// rect. The stock null pen is not deleted.
void roundRect(HDC dc, const RECT& rect, int radius, COLORREF fill, COLORREF border,
               int borderWidth) {
  HBRUSH brush = CreateSolidBrush(fill);
  HPEN pen = borderWidth > 0 ? CreatePen(PS_INSIDEFRAME, borderWidth, border)
                             : static_cast<HPEN>(GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  RoundRect(dc, rect.left, rect.top, rect.right + (borderWidth > 0 ? 0 : 1),
            rect.bottom + (borderWidth > 0 ? 0 : 1), radius * 2, radius * 2);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  if (borderWidth > 0) DeleteObject(pen);
}

void horizontalGradient(HDC dc, const RECT& rect, COLORREF from, COLORREF to) {
  // Each 8-bit channel goes to the high byte of GradientFill's 16-bit value, so 0xff becomes
  // 0xff00.
  TRIVERTEX corners[2] = {
      {rect.left, rect.top, static_cast<COLOR16>(GetRValue(from) << 8),
       static_cast<COLOR16>(GetGValue(from) << 8), static_cast<COLOR16>(GetBValue(from) << 8), 0},
      {rect.right, rect.bottom, static_cast<COLOR16>(GetRValue(to) << 8),
       static_cast<COLOR16>(GetGValue(to) << 8), static_cast<COLOR16>(GetBValue(to) << 8), 0}};
  // One rectangle from vertex 0 at the top left to vertex 1 at the bottom right, shaded from left
  // to right.
  GRADIENT_RECT whole{0, 1};
  GradientFill(dc, corners, 2, &whole, 1, GRADIENT_FILL_RECT_H);
}

// The background is transparent so the control's fill shows through, and DT_NOPREFIX is always
// added so an ampersand is printed rather than taken as an accelerator. The old font is put back,
// but the text colour and background mode stay changed on dc.
void drawText(Skin& skin, HDC dc, std::wstring_view text, RECT rect, int pixels, bool semiBold,
              COLORREF colour, UINT format) {
  HGDIOBJ old = SelectObject(dc, skin.font(pixels, semiBold, text));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  if (isRightToLeft(text)) format |= DT_RTLREADING;
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, format | DT_NOPREFIX);
  SelectObject(dc, old);
}

void drawControl(Skin& skin, const DRAWITEMSTRUCT& item, const ControlLook& look) {
  using namespace design::colour;
  HDC dc = item.hDC;
  const RECT r = item.rcItem;
  const bool disabled = item.itemState & ODS_DISABLED;
  // A checked look counts as pressed only for the roles that read pressed, Secondary and
  // Indicator; Primary, Link and the title buttons test ODS_SELECTED themselves.
  const bool pressed = (item.itemState & ODS_SELECTED) || look.checked;
  const bool focused = item.itemState & ODS_FOCUS;
  const int ring = skin.px(2);
  const UINT centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

  switch (look.role) {
    case Role::kPrimary: {
      const int radius = skin.px(8);
      // Clipping to the rounded region keeps the rectangular gradient inside the corners; the
      // region is deleted once the clip is cleared.
      HRGN shape =
          CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, radius * 2, radius * 2);
      SelectClipRgn(dc, shape);
      if (disabled) {
        fillRect(dc, r, rgb(kDisabledFill));
      } else if (item.itemState & ODS_SELECTED) {
        horizontalGradient(dc, r, rgb(kPrimaryPressedFrom), rgb(kPrimaryPressedTo));
      } else if (look.hover) {
        horizontalGradient(dc, r, rgb(kPrimaryHoverFrom), rgb(kPrimaryHoverTo));
      } else {
        horizontalGradient(dc, r, rgb(kPrimaryFrom), rgb(kPrimaryTo));
      }
      SelectClipRgn(dc, nullptr);
      DeleteObject(shape);
      // The ring is drawn after the fill and before the caption, so the caption stays on top.
      if (focused) {
        HBRUSH none = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        HPEN pen = CreatePen(PS_INSIDEFRAME, ring, rgb(kPrimaryFocusRing));
        HGDIOBJ oldBrush = SelectObject(dc, none);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        RoundRect(dc, r.left, r.top, r.right, r.bottom, radius * 2, radius * 2);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
      }
      // textPixels 0 means the role's own size, and DT_END_ELLIPSIS shortens a caption too long
      // for the button.
      drawText(skin, dc, look.text, r, look.textPixels ? look.textPixels : design::type::kPrimary,
               true, rgb(disabled ? kDisabledText : kPrimaryText), centred | DT_END_ELLIPSIS);
      break;
    }
    case Role::kSecondary: {
      COLORREF border = rgb(kSecondaryBorder);
      // CLR_INVALID means no fill: in the normal and disabled states only the outline is drawn
      // over the background, while pressed and hover fill the rounded box. Focus replaces the
      // border colour in every state.
      COLORREF fill = CLR_INVALID;
      COLORREF text = rgb(kSecondaryText);
      if (disabled) {
        border = rgb(kSecondaryDisabledBorder);
        text = rgb(kSecondaryDisabledText);
      } else if (pressed) {
        fill = rgb(kSecondaryPressed);
      } else if (look.hover) {
        border = rgb(kSecondaryHoverBorder);
        fill = rgb(0x26272e);
        text = rgb(0xffffff);
      }
      if (focused) border = rgb(kFocusRing);
      const int radius = skin.px(6);
      if (fill != CLR_INVALID) {
        roundRect(dc, r, radius, fill, border, ring);
      } else {
        HBRUSH none = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        HPEN pen = CreatePen(PS_INSIDEFRAME, ring, border);
        HGDIOBJ oldBrush = SelectObject(dc, none);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        RoundRect(dc, r.left, r.top, r.right, r.bottom, radius * 2, radius * 2);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
      }
      drawText(skin, dc, look.text, r, look.textPixels ? look.textPixels : design::type::kSecondary,
               false, text, centred | DT_END_ELLIPSIS);
      break;
    }
    case Role::kLink: {
      COLORREF text = rgb(kLink);
      if (disabled) {
        text = rgb(0x55575e);
      } else if (item.itemState & ODS_SELECTED) {
        text = rgb(0xffffff);
      } else if (look.hover || focused) {
        text = rgb(kLinkHover);
      }
      if (focused) {
        HBRUSH none = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        HPEN pen = CreatePen(PS_INSIDEFRAME, skin.px(1), rgb(kFocusRing));
        HGDIOBJ oldBrush = SelectObject(dc, none);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        RoundRect(dc, r.left, r.top, r.right, r.bottom, skin.px(6), skin.px(6));
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
      }
      // Underlined, as a link is.
      LOGFONTW type{};
      // An underlined copy of the cached link font is made and deleted on each draw and never
      // enters the cache. This role always uses the link size and ignores textPixels.
      GetObjectW(skin.font(design::type::kLink, false, look.text), sizeof(type), &type);
      type.lfUnderline = TRUE;
      HFONT underlined = CreateFontIndirectW(&type);
      HGDIOBJ old = SelectObject(dc, underlined);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, text);
      RECT inner = r;
      UINT format = centred | DT_NOPREFIX;
      if (isRightToLeft(look.text)) format |= DT_RTLREADING;
      DrawTextW(dc, look.text.data(), static_cast<int>(look.text.size()), &inner, format);
      SelectObject(dc, old);
      DeleteObject(underlined);
      break;
    }
    case Role::kTitleClose:
    case Role::kTitleMinimize: {
      const bool close = look.role == Role::kTitleClose;
      // Only the background and the focus frame are drawn here; a button that is neither hovered
      // nor pressed leaves the background as it is.
      if (!disabled && (item.itemState & ODS_SELECTED)) {
        fillRect(dc, r, rgb(close ? kClosePressed : 0x2a2c33));
      } else if (!disabled && look.hover) {
        fillRect(dc, r, rgb(close ? kCloseHover : kMinimizeHover));
      }
      if (focused) {
        HBRUSH none = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        HPEN pen = CreatePen(PS_INSIDEFRAME, ring, rgb(kFocusRing));
        HGDIOBJ oldBrush = SelectObject(dc, none);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
      }
      // The glyph (16 x 16) in the middle; the caller draws it (artwork).
      break;
    }
    case Role::kIndicator: {
      COLORREF dot = rgb(kIndicatorOff);
      if (disabled) {
        dot = rgb(0x2c2e35);
      } else if (pressed) {
        dot = rgb(kIndicatorOn);
      } else if (look.hover) {
        dot = rgb(0x7a7d88);
      }
      // The dot is inset 2 px and rounded by half its width, which makes it a circle when the
      // control is square; zero border width takes the null-pen path in roundRect. The focus ring
      // is an ellipse round the whole rect.
      const int inset = skin.px(2);
      RECT inner{r.left + inset, r.top + inset, r.right - inset, r.bottom - inset};
      roundRect(dc, inner, (inner.right - inner.left) / 2, dot, 0, 0);
      if (focused) {
        HBRUSH none = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        HPEN pen = CreatePen(PS_INSIDEFRAME, skin.px(1), rgb(kPrimaryFocusRing));
        HGDIOBJ oldBrush = SelectObject(dc, none);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        Ellipse(dc, r.left, r.top, r.right, r.bottom);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
      }
      break;
    }
    case Role::kCheck: {
      const int mark = skin.px(design::kCheckMarkSize);
      // The box is mark pixels square, centred in height and 2 px from the left; a mark of 16 in a
      // 24-high row gives top r.top + 4.
      const int top = r.top + (r.bottom - r.top - mark) / 2;
      RECT box{r.left + skin.px(2), top, r.left + skin.px(2) + mark, top + mark};
      const COLORREF frame = disabled     ? rgb(kSecondaryDisabledBorder)
                             : look.hover ? rgb(kLinkHover)
                                          : rgb(kCheckBorder);
      if (look.checked) {
        roundRect(dc, box, skin.px(4), disabled ? rgb(kDisabledFill) : rgb(kCheckOn),
                  disabled ? frame : rgb(kCheckOn), skin.px(1));
        // The tick.
        HPEN pen = CreatePen(PS_SOLID, skin.px(2), rgb(disabled ? kDisabledText : 0xffffff));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        const int w = mark;
        // Points on a 22-unit grid scaled to the mark: with a mark of 22 they sit at (5,11),
        // (9,15) and (17,7) from the box's corner, a short stroke down and then a long one up.
        POINT tick[3] = {{box.left + w * 5 / 22, box.top + w * 11 / 22},
                         {box.left + w * 9 / 22, box.top + w * 15 / 22},
                         {box.left + w * 17 / 22, box.top + w * 7 / 22}};
        Polyline(dc, tick, 3);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
      } else {
        roundRect(dc, box, skin.px(4), rgb(kFieldFill), frame, skin.px(1));
      }
      RECT label{box.right + skin.px(design::kCheckSpacing), r.top, r.right - skin.px(2), r.bottom};
      // Disabled comes first, then focus (white), then hover, then the normal caption colour.
      COLORREF text = disabled     ? rgb(kSecondaryDisabledText)
                      : focused    ? rgb(0xffffff)
                      : look.hover ? rgb(kLinkHover)
                                   : rgb(kCaption);
      drawText(skin, dc, look.text, label, design::type::kControl, false, text,
               DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      if (focused) {
        HBRUSH none = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        HPEN pen = CreatePen(PS_INSIDEFRAME, skin.px(1), rgb(kFocusRing));
        HGDIOBJ oldBrush = SelectObject(dc, none);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        RoundRect(dc, r.left, r.top, r.right, r.bottom, skin.px(6), skin.px(6));
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
      }
      break;
    }
  }
}

}  // namespace kvr::win32
