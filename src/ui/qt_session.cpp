#include "ui/qt_session.h"

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ui/loading_window.h"
#include "ui/main_window.h"
#include "ui/notice_dialog.h"
#include "ui/offer_host.h"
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

// A local X display (":0", ":1.0") has its socket; a remote one ("host:0") is taken on trust.
bool xDisplayReachable() {
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  if (display.empty()) return false;
  if (display.front() != ':') return true;
  const std::string number = display.substr(1, display.find('.') - 1);
  std::error_code error;
  return std::filesystem::exists("/tmp/.X11-unix/X" + number, error);
}

bool waylandDisplayReachable() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) return false;
  if (name[0] == '/') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  return runtime && std::filesystem::exists(std::filesystem::path(runtime) / name, error);
}

bool windowSystemAvailable() {
  if (envSet("KVR_NO_WINDOW")) return false;
  // Creating the application on a display that is not there ends the process: the run goes on
  // without a window instead.
  return envSet("QT_QPA_PLATFORM") || xDisplayReachable() || waylandDisplayReachable();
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
  std::unique_ptr<OfferHost> offers;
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
  // The window's events run during the pause, so it answers at once; the setup's end is
  // noticed within a twentieth of a second, and the wait itself costs next to no CPU.
  seams.waitRound = [] { pauseWithEvents(milliseconds(50)); };
  seams.animationPause = [] { pauseWithEvents(milliseconds(3)); };
}

void QtSession::provideOfferSeams(PageFlowSeams& seams, const std::unique_ptr<OfferRun>& offers,
                                  InstallerRun& run, Machine& machine) {
  parts_->offers = std::make_unique<OfferHost>(parts_->window, machine, parts_->loop, offers);
  OfferHost* host = parts_->offers.get();
  FillOfferSeams(seams, offers, run, machine,
                 [host](const OfferPage& page) { host->showPage(page); });
  seams.languageChanged =
      [host, follow = std::move(seams.languageChanged)](const std::string& productSpelling) {
        if (follow) follow(productSpelling);
        host->languageChanged();
      };
  parts_->window.welcomeShown = [host] { host->showWelcome(); };
}

void QtSession::offersArrivedLate() {
  if (parts_->offers) parts_->offers->lateOffersArrived();
}

void QtSession::connect(InstallerRun& run, InstallerPageFlow& flow) {
  parts_->notice.setLanguage(&run.language());
  if (parts_->offers) parts_->offers->connect(flow);
  parts_->window.setActions(pageFlowCommands(flow, parts_->loop));
}

}  // namespace kvr
