/*
 * Shows a modal notice and returns whether it was answered "Yes", running its own message loop
 * until then. showNotice keeps the Notice on its stack and passes its address to window creation,
 * so windowProc stores it in the window's user data; the subclassed buttons get the same pointer
 * as subclass data. Clicks, Enter on a button, Escape and WM_CLOSE all call Notice::answer, which
 * sets done and ends the loop. The user data is cleared before the window is destroyed, so later
 * messages and the test helpers find no Notice.
 */
#include "ui_win32/notice_window.h"

#include <algorithm>
#include <array>
#include <vector>

#include "app/window_design.h"
#include "i18n/language.h"
#include "ui_win32/artwork.h"
#include "ui_win32/dpi.h"
#include "ui_win32/skin.h"
#include "ui_win32/win32_event_loop.h"

namespace kvr::win32 {

namespace {

namespace d = design;
constexpr wchar_t kClassName[] = L"KvrNotice";

// box starts as the designed place and may be widened in showNotice; only the "Yes" button sets
// answersYes, and hover is kept by buttonProc for drawing.
struct Button {
  const char* name;
  Role role;
  std::string caption;
  d::Box box;
  HWND hwnd = nullptr;
  bool answersYes = false;
  bool hover = false;
};

// Lives on showNotice's stack for the whole loop; done stops the loop and yes is the answer
// returned.
struct Notice {
  HWND window = nullptr;
  Skin skin;
  NoticeIcon icon = NoticeIcon::kWarning;
  std::wstring text;
  std::vector<Button> buttons;
  bool done = false;
  bool yes = false;

  void answer(bool answeredYes) {
    done = true;
    yes = answeredYes;
  }
  // Linear search; nullptr for any window that is not one of this notice's buttons, which makes
  // callers ignore it.
  Button* buttonOf(HWND hwnd) {
    for (Button& b : buttons) {
      if (b.hwnd == hwnd) return &b;
    }
    return nullptr;
  }
};

// Draws the whole surface into an off-screen bitmap sized from the design at the current DPI, then
// copies it in one step; with WM_ERASEBKGND skipped this avoids flicker. Buttons are drawn
// separately through WM_DRAWITEM.
void paint(Notice& notice, HDC target) {
  Skin& skin = notice.skin;
  RECT whole{0, 0, skin.px(d::kNoticeWidth), skin.px(d::kNoticeHeight)};
  HDC dc = CreateCompatibleDC(target);
  HBITMAP canvas = CreateCompatibleBitmap(target, whole.right, whole.bottom);
  HGDIOBJ old = SelectObject(dc, canvas);
  fillRect(dc, whole, rgb(d::colour::kSurface));
  // A thin border keeps the dark dialog apart from a dark window under it.
  HBRUSH frame = CreateSolidBrush(rgb(d::colour::kFieldBorder));
  FrameRect(dc, &whole, frame);
  DeleteObject(frame);
  drawArt(dc, notice.icon == NoticeIcon::kWarning ? Art::kErrorMark : Art::kQuestionMark,
          skin.box(d::kNoticeIcon), skin.scalePercent());
  drawText(skin, dc, notice.text, skin.box(d::kNoticeText), d::type::kNotice, false,
           rgb(d::colour::kNoticeText), DT_CENTER | DT_TOP | DT_WORDBREAK);
  BitBlt(target, 0, 0, whole.right, whole.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
}

// The close button gets no text and a centred glyph; e.g. with rcItem 0..32 wide and px(16) = 16,
// the glyph spans (0+32-16)/2 = 8 to (0+32+16)/2 = 24.
void drawButton(Notice& notice, const DRAWITEMSTRUCT& item) {
  Button* button = notice.buttonOf(item.hwndItem);
  if (!button) return;
  fillRect(item.hDC, item.rcItem, rgb(d::colour::kSurface));
  const std::wstring text = wide(button->caption);
  drawControl(notice.skin, item,
              ControlLook{button->role, button->role == Role::kTitleClose ? L"" : text,
                          button->hover, false, button->role == Role::kPrimary ? 15 : 0});
  if (button->role == Role::kTitleClose) {
    const RECT r = item.rcItem;
    const int glyph = notice.skin.px(16);
    drawArt(item.hDC, Art::kCloseGlyph,
            {(r.left + r.right - glyph) / 2, (r.top + r.bottom - glyph) / 2,
             (r.left + r.right + glyph) / 2, (r.top + r.bottom + glyph) / 2},
            notice.skin.scalePercent());
  }
}

// Runs before dispatch; true swallows the key. Shift+Tab steps backwards. Enter answers only when
// a button has the focus, and it is swallowed either way.
bool preTranslate(Notice& notice, const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  HWND focus = GetFocus();
  switch (message.wParam) {
    case VK_ESCAPE:
      notice.answer(false);  // the close button: "No"
      return true;
    case VK_TAB:
      if (HWND next = GetNextDlgTabItem(notice.window, focus, GetKeyState(VK_SHIFT) < 0)) {
        SetFocus(next);
      }
      return true;
    case VK_RETURN:
      if (Button* button = notice.buttonOf(focus)) notice.answer(button->answersYes);
      return true;
    default:
      return false;
  }
}

// A leave notice is requested only on entering hover, and the button repaints only when hover
// changes; focus changes also repaint so the focus look follows.
LRESULT CALLBACK buttonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                            UINT_PTR /*id*/, DWORD_PTR data) {
  auto* notice = reinterpret_cast<Notice*>(data);
  if (message == WM_MOUSEMOVE || message == WM_MOUSELEAVE) {
    if (Button* button = notice->buttonOf(window)) {
      const bool hover = message == WM_MOUSEMOVE;
      if (hover && !button->hover) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
        TrackMouseEvent(&track);
      }
      if (hover != button->hover) {
        button->hover = hover;
        InvalidateRect(window, nullptr, FALSE);
      }
    }
  }
  if (message == WM_SETFOCUS || message == WM_KILLFOCUS) InvalidateRect(window, nullptr, FALSE);
  return DefSubclassProc(window, message, wParam, lParam);
}

// Until WM_NCCREATE stores the Notice, and after showNotice clears it, every message goes to
// DefWindowProcW.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  auto* notice = reinterpret_cast<Notice*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!notice) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case kPreTranslate:
      return preTranslate(*notice, *reinterpret_cast<MSG*>(lParam)) ? TRUE : FALSE;
    // Client-area hits count as caption hits, so dragging any bare part of the borderless window
    // moves it; buttons do their own hit tests.
    case WM_NCHITTEST: {
      const LRESULT hit = DefWindowProcW(window, message, wParam, lParam);
      return hit == HTCLIENT ? HTCAPTION : hit;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      paint(*notice, dc);
      EndPaint(window, &ps);
      return 0;
    }
    // Lets a capture paint the notice into a supplied device context.
    case WM_PRINTCLIENT:
      paint(*notice, reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_DRAWITEM:
      drawButton(*notice, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        if (Button* button = notice->buttonOf(reinterpret_cast<HWND>(lParam))) {
          notice->answer(button->answersYes);
        }
      }
      return 0;
    // Alt+F4 and the system close answer "No" without destroying the window; showNotice destroys
    // it after the loop.
    case WM_CLOSE:
      notice->answer(false);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void registerClass() {
  registerWindowClass({kClassName, &windowProc, IDC_ARROW});
}

}  // namespace

bool NoticeWindowView::showNotice(NoticeIcon icon, const std::string& text, NoticeButtons buttons) {
  registerClass();
  static const TLanguage english("KVR");
  const TLanguage& language = language_ ? *language_ : english;
  // Decides the DPI, the centring area, the owner and whether the notice gets its own taskbar
  // button.
  const bool ownerShown = owner_ && IsWindowVisible(owner_) && !IsIconic(owner_);

  Notice notice;
  notice.icon = icon;
  notice.text = wide(text);
  notice.skin.setDpi(ownerShown ? windowDpi(owner_) : systemDpi());
  Skin& skin = notice.skin;
  const std::string section = language.FormSection("frmKVRDownloader");
  // Order matters: the first button is "OK" or "Yes", "No" is second, and the close button is
  // always last; the focus choice below indexes this list.
  if (buttons == NoticeButtons::kOk) {
    notice.buttons.push_back({d::name::kNoticeOk.data(), Role::kPrimary,
                              language.GetMessage("M_NoticeOK", "OK"), d::kNoticeOk});
  } else {
    notice.buttons.push_back({d::name::kNoticeYes.data(), Role::kPrimary,
                              language.GetMessage("M_NoticeYes", "Yes"), d::kNoticeYes, nullptr,
                              true});
    notice.buttons.push_back({d::name::kNoticeNo.data(), Role::kSecondary,
                              language.GetMessage("M_NoticeNo", "No"), d::kNoticeNo});
  }
  notice.buttons.push_back({d::name::kNoticeClose.data(), Role::kTitleClose,
                            language.GetText(section, "btnClose.Hint", "Close"), d::kNoticeClose});

  // Centred over the main window while it is on show; otherwise on the screen.
  RECT over{};
  // Example: a work area 0..1920 wide and a width of 500 give a left edge of (1920 - 500) / 2 =
  // 710.
  if (ownerShown) {
    GetWindowRect(owner_, &over);
  } else {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(owner_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    over = monitor.rcWork;
  }
  const int width = skin.px(d::kNoticeWidth);
  const int height = skin.px(d::kNoticeHeight);
  // The window text is the message; WS_EX_APPWINDOW gives an unowned notice a taskbar button.
  notice.window = CreateWindowExW(
      WS_EX_CONTROLPARENT | (ownerShown ? 0 : WS_EX_APPWINDOW), kClassName, wide(text).c_str(),
      WS_POPUP | WS_SYSMENU | WS_CLIPCHILDREN, over.left + (over.right - over.left - width) / 2,
      over.top + (over.bottom - over.top - height) / 2, width, height,
      ownerShown ? owner_ : nullptr, nullptr, GetModuleHandleW(nullptr), &notice);
  if (!notice.window) return false;

  int id = 1;
  for (Button& button : notice.buttons) {
    // A caption wider than the designed button widens it about the same centre.
    if (button.role != Role::kTitleClose) {
      // Example: a measured width of 120 and padding of 16 give wanted = 120 + 32 + 4 = 156; a box
      // at x 100, width 120 has middle 160, so x becomes max(8, 160 - 78) = 82.
      const int wanted = skin.measure(wide(button.caption), button.role == Role::kPrimary ? 15 : 14,
                                      button.role == Role::kPrimary)
                             .cx +
                         2 * d::kSecondaryPadding + 4;
      if (wanted > button.box.width) {
        const int middle = button.box.x + button.box.width / 2;
        button.box.x = std::max(8, middle - wanted / 2);
        button.box.width = wanted;
      }
    }
    const RECT place = skin.box(button.box);
    button.hwnd = CreateWindowExW(
        0, WC_BUTTON, wide(button.caption).c_str(),
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, place.left, place.top,
        place.right - place.left, place.bottom - place.top, notice.window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), GetModuleHandleW(nullptr), nullptr);
    // &notice stays valid because the subclass is only used while this function is still running
    // its loop.
    SetWindowSubclass(button.hwnd, &buttonProc, 1, reinterpret_cast<DWORD_PTR>(&notice));
    setComponentName(button.hwnd, button.name);
  }

  // The owner is re-enabled only if this call disabled it, so an owner that was already disabled
  // stays so.
  const bool ownerEnabled = ownerShown && IsWindowEnabled(owner_);
  if (ownerEnabled) EnableWindow(owner_, FALSE);
  ShowWindow(notice.window, SW_SHOW);
  SetForegroundWindow(notice.window);
  // "No" (or "OK") has the focus, so a stray Enter never answers "Yes".
  SetFocus(notice.buttons[buttons == NoticeButtons::kOk ? 0 : 1].hwnd);
  if (shown) shown(notice.window);

  MSG message;
  // GetMessageW gives 0 for WM_QUIT and -1 on failure; either ends the loop with the answer still
  // "No", and a quit is posted again so the outer loop also stops.
  while (!notice.done) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      // The program is ending: the message goes back for the loop that runs the program.
      if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    dispatchMessage(message);
  }
  if (ownerEnabled) EnableWindow(owner_, TRUE);
  for (const Button& button : notice.buttons) clearComponentName(button.hwnd);
  // Clearing the user data first keeps messages sent during destruction away from the Notice,
  // which is about to go out of scope.
  SetWindowLongPtrW(notice.window, GWLP_USERDATA, 0);
  DestroyWindow(notice.window);
  if (ownerShown) SetForegroundWindow(owner_);
  return notice.yes;
}

// nullptr when the window carries no Notice, as after the notice has closed.
HWND noticeControl(HWND notice, const char* name) {
  auto* data = reinterpret_cast<Notice*>(GetWindowLongPtrW(notice, GWLP_USERDATA));
  if (!data) return nullptr;
  for (Button& button : data->buttons) {
    if (std::string_view(button.name) == name) return button.hwnd;
  }
  return nullptr;
}

std::string noticeText(HWND notice) {
  auto* data = reinterpret_cast<Notice*>(GetWindowLongPtrW(notice, GWLP_USERDATA));
  return data ? narrow(data->text) : "";
}

}  // namespace kvr::win32
