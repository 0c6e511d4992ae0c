#include "ui_win32/skin.h"

#include <algorithm>

namespace kvr::win32 {

namespace {

// The window's type: the system's interface face; GDI's font linking fills in scripts it lacks.
constexpr wchar_t kFace[] = L"Segoe UI";

COLORREF mix(COLORREF a, COLORREF b, int percentB) {
  auto channel = [&](int shift) {
    const int x = (a >> shift) & 0xff;
    const int y = (b >> shift) & 0xff;
    return static_cast<COLORREF>((x * (100 - percentB) + y * percentB) / 100) << shift;
  };
  return channel(0) | channel(8) | channel(16);
}

}  // namespace

COLORREF rgb(design::Colour colour) {
  return RGB((colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff);
}

Skin::~Skin() {
  for (auto& [key, font] : fonts_) DeleteObject(font);
}

void Skin::setDpi(int dpi) {
  if (dpi <= 0) dpi = 96;
  if (dpi == dpi_ && !fonts_.empty()) return;
  dpi_ = dpi;
  for (auto& [key, font] : fonts_) DeleteObject(font);
  fonts_.clear();
}

RECT Skin::box(const design::Box& b) const {
  return {px(b.x), px(b.y), px(b.x + b.width), px(b.y + b.height)};
}

HFONT Skin::font(int pixels, bool semiBold) {
  auto& font = fonts_[{pixels, semiBold}];
  if (!font) {
    font = CreateFontW(-px(pixels), 0, 0, 0, semiBold ? FW_SEMIBOLD : FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, kFace);
  }
  return font;
}

SIZE Skin::measure(std::wstring_view text, int pixels, bool semiBold, int wrapWidth) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font(pixels, semiBold));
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
  TRIVERTEX corners[2] = {
      {rect.left, rect.top, static_cast<COLOR16>(GetRValue(from) << 8),
       static_cast<COLOR16>(GetGValue(from) << 8), static_cast<COLOR16>(GetBValue(from) << 8), 0},
      {rect.right, rect.bottom, static_cast<COLOR16>(GetRValue(to) << 8),
       static_cast<COLOR16>(GetGValue(to) << 8), static_cast<COLOR16>(GetBValue(to) << 8), 0}};
  GRADIENT_RECT whole{0, 1};
  GradientFill(dc, corners, 2, &whole, 1, GRADIENT_FILL_RECT_H);
}

void drawText(Skin& skin, HDC dc, std::wstring_view text, RECT rect, int pixels, bool semiBold,
              COLORREF colour, UINT format) {
  HGDIOBJ old = SelectObject(dc, skin.font(pixels, semiBold));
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
  const bool pressed = (item.itemState & ODS_SELECTED) || look.checked;
  const bool focused = item.itemState & ODS_FOCUS;
  const int ring = skin.px(2);
  const UINT centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

  switch (look.role) {
    case Role::kPrimary: {
      const int radius = skin.px(8);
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
      drawText(skin, dc, look.text, r, look.textPixels ? look.textPixels : design::type::kPrimary,
               true, rgb(disabled ? kDisabledText : kPrimaryText), centred | DT_END_ELLIPSIS);
      break;
    }
    case Role::kSecondary: {
      COLORREF border = rgb(kSecondaryBorder);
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
      GetObjectW(skin.font(design::type::kLink), sizeof(type), &type);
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
  (void)mix;
}

}  // namespace kvr::win32
