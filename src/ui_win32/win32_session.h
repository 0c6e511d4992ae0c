// The installer's windows on the Windows API: the process's window set-up (COM, per-monitor DPI
// awareness, the common controls), the message loop, the main window, the notice dialog and the
// loading window, and their wiring to the page flow. The composition root uses this face only.
#pragma once

#include <memory>
#include <string>

#include "app/installer_page_flow.h"
#include "app/installer_run.h"
#include "app/progress_view.h"
#include "app/views.h"
#include "base/event_loop.h"
#include "platform/machine.h"

namespace kvr::win32 {

class MainWindow;

// Prepares the process for windows: COM on this thread, DPI awareness, the common controls.
// Once, before the first window. False when no window can be made (no desktop to show it on).
bool prepareWindowing();

// Draws every page and dialog in every language into dir; 0 when no caption was cut short.
int runScreenshotTourApp(const Machine& machine, const std::string& dir);

class Session {
 public:
  // Creates the loop and the windows (not yet shown).
  explicit Session(Machine& machine);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  EventLoop& loop();
  MainWindowView& window();
  ProgressView& progress();
  NoticeView& notice();
  LoadingView& loading();
  MainWindow& mainWindow();

  // The flow's seams that the windows provide: the question (the notice dialog) and the waits
  // paced while the window stays alive.
  void provideSeams(PageFlowSeams& seams);
  // The run exists: the notices take its language, the window's controls drive the flow.
  void connect(InstallerRun& run, InstallerPageFlow& flow);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace kvr::win32
