#include "ui/qt_session.h"

#include <QApplication>

#include <chrono>
#include <cstdlib>

#include "ui/loading_window.h"
#include "ui/main_window.h"
#include "ui/notice_dialog.h"
#include "ui/qt_event_loop.h"
#include "ui/screenshot_tour.h"
#include "ui/skin.h"

namespace kvr {

namespace {

bool envSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

bool windowSystemAvailable() {
  if (envSet("KVR_NO_WINDOW")) return false;
  return envSet("QT_QPA_PLATFORM") || envSet("DISPLAY") || envSet("WAYLAND_DISPLAY");
}

int runScreenshotTourApp(int& argc, char** argv, const Machine& machine, const std::string& dir) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  initSkin();
  return runScreenshotTour(machine, dir) == 0 ? 0 : 1;
}

struct QtSession::Parts {
  Parts(int& argc, char** argv, Machine& machine)
      : app(argc, argv), window(machine), notice(&window), loading(&window) {}
  QApplication app;
  QtEventLoop loop;
  MainWindow window;
  QtNoticeView notice;
  QtLoadingView loading;
};

QtSession::QtSession(int& argc, char** argv, Machine& machine) {
  initSkin();
  parts_ = std::make_unique<Parts>(argc, argv, machine);
  // Hiding the window for good (leaving with a statistic posted) must not end the loop.
  QApplication::setQuitOnLastWindowClosed(false);
}

QtSession::~QtSession() = default;

EventLoop& QtSession::loop() {
  return parts_->loop;
}
MainWindowView& QtSession::window() {
  return parts_->window;
}
ProgressView& QtSession::progress() {
  return parts_->window;
}
NoticeView& QtSession::notice() {
  return parts_->notice;
}
LoadingView& QtSession::loading() {
  return parts_->loading;
}
MainWindow& QtSession::mainWindow() {
  return parts_->window;
}
void QtSession::setLoadingFetch(std::function<void()> fetch) {
  parts_->loading.setFetch(std::move(fetch));
}

void QtSession::provideSeams(PageFlowSeams& seams) {
  using std::chrono::milliseconds;
  seams.askQuestion = [this](const std::string& question) {
    return parts_->notice.showNotice(NoticeIcon::kQuestion, question, NoticeButtons::kYesNo);
  };
  seams.waitRound = [] { pauseWithEvents(milliseconds(10)); };
  seams.animationPause = [] { pauseWithEvents(milliseconds(3)); };
}

void QtSession::connect(InstallerRun& run, InstallerPageFlow& flow) {
  parts_->notice.setLanguage(&run.language());
  parts_->window.setActions(pageFlowActions(flow, parts_->loop));
}

}  // namespace kvr
