/*
 * Shows a borderless, centred popup with a spinner and wrapped text, and runs its own message loop
 * until a one-shot timer marks the fetch as due. The fetch callback then runs while the window is
 * still on show, and the window is destroyed afterwards. The state shared with the window
 * procedure lives in a stack Loading reached through the window's user data. That pointer is
 * cleared before DestroyWindow. A quit message during the wait skips the fetch and is posted again
 * for the outer loop.
 */
#include "ui_win32/loading_window.h"

#include <algorithm>

#include "app/window_design.h"
#include "ui_win32/artwork.h"
#include "ui_win32/dpi.h"
#include "ui_win32/skin.h"
#include "ui_win32/win32_event_loop.h"

namespace kvr::win32 {

namespace {

namespace d = design;
constexpr wchar_t kClassName[] = L"KvrLoading";
constexpr UINT_PTR kSpinTimer = 1;
constexpr UINT_PTR kFetchTimer = 2;

// frame counts spin-timer ticks, and fetchDue ends the modal loop.
struct Loading {
  Skin skin;
  std::wstring text;
  int frame = 0;
  bool fetchDue = false;
};

// Sizes come from design units converted by the skin. The drawing is done off-screen and copied in
// one BitBlt.
void paint(Loading& loading, HDC target) {
  Skin& skin = loading.skin;
  RECT whole{0, 0, skin.px(d::kLoadingWidth), skin.px(d::kLoadingHeight)};
  HDC dc = CreateCompatibleDC(target);
  HBITMAP canvas = CreateCompatibleBitmap(target, whole.right, whole.bottom);
  HGDIOBJ old = SelectObject(dc, canvas);
  fillRect(dc, whole, rgb(d::colour::kSurface));
  HBRUSH frame = CreateSolidBrush(rgb(d::colour::kFieldBorder));
  FrameRect(dc, &whole, frame);
  DeleteObject(frame);
  const RECT place = skin.box(d::kLoadingSpinner);
  const int size = skin.px(d::kSpinnerPictureSize);
  // Centres a size × size square in the spinner's box.
  const int x = (place.left + place.right - size) / 2;
  const int y = (place.top + place.bottom - size) / 2;
  // drawSpinner folds the turn modulo 360, so frame can keep counting up.
  drawSpinner(dc, loading.frame * d::kSpinnerDegreesPerFrame, {x, y, x + size, y + size},
              skin.scalePercent());
  // Centred in its box by hand: DT_VCENTER holds for a single line only.
  RECT text = skin.box(d::kLoadingText);
  // The text height is measured with wrapping at the box width, the same way drawText lays it out.
  const int height =
      skin.px(skin.measure(loading.text, d::type::kLoading, false, d::kLoadingText.width).cy);
  // Example: a box 60 tall with text 40 tall moves the top down 10. Text taller than the box stays
  // top-aligned.
  text.top += std::max<int>(0, (text.bottom - text.top - height) / 2);
  drawText(skin, dc, loading.text, text, d::type::kLoading, false, rgb(d::colour::kLoadingText),
           DT_LEFT | DT_TOP | DT_WORDBREAK);
  BitBlt(target, 0, 0, whole.right, whole.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  auto* loading = reinterpret_cast<Loading*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!loading) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    // Any point of the client area drags the window as if it were a caption.
    case WM_NCHITTEST: {
      const LRESULT hit = DefWindowProcW(window, message, wParam, lParam);
      return hit == HTCLIENT ? HTCAPTION : hit;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      paint(*loading, dc);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      paint(*loading, reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == kSpinTimer) {
        ++loading->frame;
        InvalidateRect(window, nullptr, FALSE);
      } else if (wParam == kFetchTimer) {
        // One-shot: the timer is killed on its first tick, and fetchDue lets the loop in
        // showLoading end.
        KillTimer(window, kFetchTimer);
        loading->fetchDue = true;
      }
      return 0;
    case WM_CLOSE:
      return 0;  // it closes when the fetch is done
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void registerClass() {
  registerWindowClass({kClassName, &windowProc, IDC_APPSTARTING});
}

}  // namespace

// Blocks until the fetch is due, runs it, then destroys the window, recording the frame count.
// Neither the window nor the Loading state outlives the call.
void LoadingWindowView::showLoading(const std::string& text) {
  registerClass();
  Loading loading;
  loading.text = wide(text);
  // The window is sized at the system DPI and is not rescaled per monitor.
  loading.skin.setDpi(systemDpi());
  Skin& skin = loading.skin;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  // The work area of the primary monitor, which is the one holding the screen origin.
  GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT area = monitor.rcWork;
  const int width = skin.px(d::kLoadingWidth);
  const int height = skin.px(d::kLoadingHeight);
  // &loading goes to WM_NCCREATE as the window's user data. This is sound because the window is
  // destroyed before this function returns.
  HWND window = CreateWindowExW(WS_EX_APPWINDOW, kClassName, loading.text.c_str(), WS_POPUP,
                                area.left + (area.right - area.left - width) / 2,
                                area.top + (area.bottom - area.top - height) / 2, width, height,
                                nullptr, nullptr, GetModuleHandleW(nullptr), &loading);
  // With no window, the fetch still runs, just without the waiting display.
  if (!window) {
    if (fetch_) fetch_();
    return;
  }
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  SetTimer(window, kSpinTimer, d::kSpinnerFrameMs, nullptr);
  // The delay is at least USER_TIMER_MINIMUM, so a zero or negative first tick becomes that
  // minimum.
  SetTimer(window, kFetchTimer,
           static_cast<UINT>(std::max<std::int64_t>(USER_TIMER_MINIMUM, firstTick_.count())),
           nullptr);
  if (shown) shown(window);

  MSG message;
  bool ending = false;
  while (!loading.fetchDue) {
    // GetMessageW returns 0 for WM_QUIT and −1 on error. A quit is posted again with its exit code
    // so the caller's loop sees it too. Both cases skip the fetch.
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
      ending = true;
      break;
    }
    dispatchMessage(message);
  }
  if (!ending && fetch_) fetch_();
  frames_ = loading.frame;
  KillTimer(window, kSpinTimer);
  // User data is cleared before destruction so that messages sent during it do not reach the stack
  // Loading.
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

}  // namespace kvr::win32
