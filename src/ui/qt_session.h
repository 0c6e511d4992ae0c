// The installer's windows on Qt: the application, the main loop, the main window, the notice
// dialog and the loading window, and their wiring to the page flow. The composition root uses
// this face only, so that it never sees the toolkit.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/installer_page_flow.h"
#include "app/installer_run.h"
#include "app/offer_seams.h"
#include "app/progress_view.h"
#include "app/views.h"
#include "base/event_loop.h"
#include "platform/machine.h"

class QWidget;

namespace kvr {

class MainWindow;

// Whether a window can be shown: a reachable X or Wayland display, or a Qt platform named in
// QT_QPA_PLATFORM (the tests' "offscreen"), and KVR_NO_WINDOW unset.
bool windowSystemAvailable();

// Draws every page and dialog in every language into dir (offscreen unless a platform is
// named); 0 when no caption was cut short, 1 otherwise.
int runScreenshotTourApp(int& argc, char** argv, const Machine& machine, const std::string& dir);

class QtSession {
 public:
  // Creates the application and the windows (not yet shown).
  QtSession(int& argc, char** argv, Machine& machine);
  ~QtSession();
  QtSession(const QtSession&) = delete;
  QtSession& operator=(const QtSession&) = delete;

  EventLoop& loop();
  MainWindowView& window();
  ProgressView& progress();
  NoticeView& notice();
  LoadingView& loading();

  // The window itself (its offer host panel and Recom page for the offer frames).
  MainWindow& mainWindow();
  // The loading window's work: fetching the offers while the window keeps turning.
  void setLoadingFetch(std::function<void()> fetch);

  // The flow's seams that the windows provide: the question (the notice dialog) and the waits
  // paced by timers while the window stays alive.
  void provideSeams(PageFlowSeams& seams);
  // The flow's offer seams over the controller in offers (filled by the start-up, if ever):
  // the welcome panel on the Main page, the offer pages on the Recom page, the language change.
  // Call before the flow is built; offers must outlive the session's use of it.
  // Offers that arrived after the loading window's wait: the Main page shows their panel.
  void offersArrivedLate();
  void provideOfferSeams(PageFlowSeams& seams, const std::unique_ptr<OfferRun>& offers,
                         InstallerRun& run, Machine& machine);
  // The run exists: the notices take its language, the window's controls drive the flow.
  void connect(InstallerRun& run, InstallerPageFlow& flow);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace kvr
