/*
 * Builds the installer's Windows front end: a one-time process set-up, then a Session whose Parts
 * hold the event loop and the windows. The main window serves as both the window view and the
 * progress view. provideSeams and connect give the page flow its question dialog, its paced waits
 * and its commands.
 */
#include "ui_win32/win32_session.h"

#include <chrono>

#include "app/window_commands.h"
#include "ui_win32/dpi.h"
#include "ui_win32/loading_window.h"
#include "ui_win32/main_window.h"
#include "ui_win32/notice_window.h"
#include "ui_win32/screenshot_tour.h"
#include "ui_win32/win32_event_loop.h"

namespace kvr::win32 {

bool prepareWindowing() {
  // The static initialiser runs the set-up once per process; every later call returns that first
  // result, a false one included.
  static const bool ready = [] {
    // The shell's objects (folder chooser, taskbar) want a single-threaded apartment.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    becomeDpiAware();
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // A desktop without a display (a service, Wine without X) cannot show a window.
    HWND probe = CreateWindowExW(0, WC_STATIC, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    // When the probe window cannot be created, no window can be shown, and false is kept for all
    // later calls.
    if (!probe) return false;
    DestroyWindow(probe);
    return true;
  }();
  return ready;
}

int runScreenshotTourApp(const Machine& machine, const std::string& dir) {
  if (!prepareWindowing()) return 1;
  return runScreenshotTour(machine, dir) == 0 ? 0 : 1;
}

struct Session::Parts {
  // Members are built in declaration order: the loop first, then the main window, whose handle the
  // notice dialog takes. So window must stay declared before notice.
  explicit Parts(Machine& machine) : window(machine), notice(window.handle()) {}
  Win32EventLoop loop;
  MainWindow window;
  NoticeWindowView notice;
  LoadingWindowView loading;
};

Session::Session(Machine& machine) {
  prepareWindowing();
  parts_ = std::make_unique<Parts>(machine);
}

Session::~Session() = default;

EventLoop& Session::loop() {
  return parts_->loop;
}
MainWindowView& Session::window() {
  return parts_->window;
}
ProgressView& Session::progress() {
  return parts_->window;
}
NoticeView& Session::notice() {
  return parts_->notice;
}
LoadingView& Session::loading() {
  return parts_->loading;
}
MainWindow& Session::mainWindow() {
  return parts_->window;
}

void Session::provideSeams(PageFlowSeams& seams) {
  using std::chrono::milliseconds;
  seams.askQuestion = [this](const std::string& question) {
    return parts_->notice.showNotice(NoticeIcon::kQuestion, question, NoticeButtons::kYesNo);
  };
  // Each wait round lasts 10 ms and each animation step 3 ms, with window messages handled in
  // between.
  seams.waitRound = [] { pauseWithEvents(milliseconds(10)); };
  seams.animationPause = [] { pauseWithEvents(milliseconds(3)); };
}

void Session::connect(InstallerRun& run, InstallerPageFlow& flow) {
  parts_->notice.setLanguage(&run.language());
  parts_->window.setCommands(pageFlowCommands(flow, parts_->loop));
}

}  // namespace kvr::win32
