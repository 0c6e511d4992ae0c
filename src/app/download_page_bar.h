// The Download page's progress bar and the taskbar button's progress, as the page flow moves
// them: the download's share, the animations to the end of a phase, and the simulated install
// progress while the silent setup works (the numbers live in install/progress_model.h).
#pragma once

#include <functional>
#include <string>

#include "app/installer_run.h"
#include "app/progress_view.h"
#include "base/event_loop.h"
#include "install/progress_model.h"

namespace kvr {

class DownloadPageBar {
 public:
  // animationPause: between two animation steps (empty: process pending loop work, then sleep
  // 3 ms, so that timers and clicks run).
  DownloadPageBar(const InstallerRun& run, EventLoop& loop, ProgressView& view,
                  std::function<void()> animationPause = {});
  DownloadPageBar(const DownloadPageBar&) = delete;
  DownloadPageBar& operator=(const DownloadPageBar&) = delete;

  // The bar back at 0 with "Installing: 0%".
  void reset();
  // A progress event of the setup download.
  void downloadProgress(double percentDone);
  // The bar at position with the text of percent, on the taskbar too.
  void show(int position, int percent);
  // Runs the bar to target in small steps.
  void animateTo(int target);
  // The taskbar button's progress alone.
  void taskbar(int position, int total);
  // The download waits for data (the text says it is reconnecting), or flows again.
  void setWaiting(bool waiting);
  // The simulated install progress while the setup runs, from where the bar stands.
  void startInstallTimer(int position, bool installOnly);
  void stopInstallTimer();

  int position() const { return position_; }

 private:
  // The text for percent, remembered for a change of the waiting state.
  std::string progressText(int percent);

  const InstallerRun& run_;
  ProgressView& view_;
  std::function<void()> animationPause_;
  TInstallProgressTimer installTimer_;
  int position_ = 0;
  int percent_ = 0;
  bool waiting_ = false;
};

}  // namespace kvr
