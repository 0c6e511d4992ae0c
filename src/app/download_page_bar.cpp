/*
 * Keeps the Download page's bar position and text in step with the view. Download events, the
 * animations and the install timer all end in view_.showProgress. Each text is built by
 * progressText, which records the percent it was given so that setWaiting can rebuild the same
 * text with or without the reconnecting suffix. downloadProgress and show also report to the
 * taskbar, while animateTo leaves that to AnimateBar through its taskbar seam.
 */
#include "app/download_page_bar.h"

#include <chrono>
#include <thread>

#include "app/window_texts.h"

namespace kvr {

namespace {

constexpr std::chrono::milliseconds kAnimationSleep{3};

}  // namespace

DownloadPageBar::DownloadPageBar(const InstallerRun& run, EventLoop& loop, ProgressView& view,
                                 std::function<void()> animationPause)
    : run_(run),
      view_(view),
      animationPause_(std::move(animationPause)),
      installTimer_(loop, [this](int position, int percent) { show(position, percent); }) {
  // The default pause pumps the loop between animation steps; it captures loop by reference, so
  // the loop must outlive this bar.
  if (!animationPause_) {
    animationPause_ = [&loop] {
      loop.processPending();
      std::this_thread::sleep_for(kAnimationSleep);
    };
  }
}

void DownloadPageBar::reset() {
  position_ = 0;
  waiting_ = false;
  view_.showProgress(0, progressText(0));
}

void DownloadPageBar::setWaiting(bool waiting) {
  // Setting the state it already has draws nothing.
  if (waiting == waiting_) return;
  waiting_ = waiting;
  // Redraws at the unchanged position with percent_, the percent of the last text, so only the
  // reconnecting suffix appears or goes away.
  view_.showProgress(position_, progressText(percent_));
}

void DownloadPageBar::downloadProgress(double percentDone) {
  const DownloadProgressView progress = DownloadProgress(percentDone);
  // A reconnecting attempt counts from nothing until its data comes: the bar does not run back
  // meanwhile.
  if (waiting_ && progress.position < position_) return;
  // Outside the waiting state any position is taken, backwards too.
  position_ = progress.position;
  view_.showProgress(position_, progressText(progress.percent));
  taskbar(position_, kProgressMax);
}

void DownloadPageBar::show(int position, int percent) {
  position_ = position;
  view_.showProgress(position, progressText(percent));
  taskbar(position, kProgressMax);
}

void DownloadPageBar::taskbar(int position, int total) {
  view_.reportTaskbar(position, total);
}

void DownloadPageBar::animateTo(int target) {
  BarAnimationSeams seams;
  seams.show = [this](int position, int percent) {
    position_ = position;
    view_.showProgress(position, progressText(percent));
  };
  seams.taskbar = [this](int position, int total) { taskbar(position, total); };
  seams.pause = animationPause_;
  AnimateBar(position_, target, seams);
}

void DownloadPageBar::startInstallTimer(int position, bool installOnly) {
  installTimer_.Start(position, installOnly);
}

void DownloadPageBar::stopInstallTimer() {
  installTimer_.Stop();
}

std::string DownloadPageBar::progressText(int percent) {
  // Stored before the text is built, so that a later setWaiting shows the same percentage.
  percent_ = percent;
  const std::string text =
      InstallProgressText(run_.language(), run_.state().FLanguageName, percent);
  // While waiting, the language's waiting text follows the percentage after an em dash.
  return waiting_ ? text + " \u2014 " + transferWaitingText(run_.language()) : text;
}

}  // namespace kvr
