// The Download page's progress model: one bar from 0 to 10000 that the download fills to 6700,
// a timer that then moves it on by itself, ever more slowly, while the silent setup works, and
// the two animations that run it to a target. The numbers live here; the session shows them.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/event_loop.h"
#include "i18n/language.h"
#include "install/installer_state.h"
#include "install/setup_command_line.h"

namespace kvr {

inline constexpr int kProgressMax = 10000;
// Where the download phase ends and the setup phase begins.
inline constexpr int kDownloadPhaseEnd = 6700;
inline constexpr int kProgressBarWidth = 600;  // pixels
// The bar never shows less than this once the download reports progress.
inline constexpr int kDownloadProgressFloor = 50;
// How far each tick of the simulated install progress moves the bar.
inline constexpr int kInstallTickStep = 19;
// The timer's first interval (its design interval).
inline constexpr std::chrono::milliseconds kInstallTimerFirstInterval{100};

// "Installing: 67%", or the fixed Arabic text followed by the digits when languageName is
// "Arabic" (case ignored). The word comes from "M_DownloadpgInstall" (default "Installing").
// percent is clamped to 0..100.
std::string InstallProgressText(const TLanguage& language, std::string_view languageName,
                                int percent);

// What one progress event of the setup download shows.
struct DownloadProgressView {
  int position = 0;  // trunc(p * 67), at least 50
  int percent = 0;   // trunc(p * 0.67)
};
// percentDone is clamped to 0..100 first: a server that ignores ranges can report more than
// the whole file, and the bar must still end at 6700 and the text at 67%.
DownloadProgressView DownloadProgress(double percentDone);

// trunc(position / maximum * 100), clamped to 0..100.
int PercentOfBar(int position, int maximum = kProgressMax);

// An animation of the bar to target: steps increments of increment each.
struct AnimationPlan {
  int steps = 0;      // trunc((target - position) * width / target); nothing to do when <= 0
  int increment = 0;  // trunc(target / width): 11 towards 6700, 16 towards 10000
};
AnimationPlan PlanAnimation(int position, int target, int widthPixels = kProgressBarWidth);

// What an animation step drives.
struct BarAnimationSeams {
  // The bar at a new position with its percentage text.
  std::function<void(int position, int percent)> show;
  // The taskbar report (position, total).
  std::function<void(int position, int total)> taskbar;
  // Between steps: process pending messages and sleep 3 ms, so timers and clicks run.
  std::function<void()> pause;
};

// Runs the animation to target from position (updated as it goes): each step adds the
// increment, reports (position, target) to the taskbar, shows the percentage of the bar's
// maximum and pauses. Animating to the maximum is the same with target kProgressMax; the caller
// then sets the bar to 10000 and the text to 100.
void AnimateBar(int& position, int target, const BarAnimationSeams& seams,
                int widthPixels = kProgressBarWidth);

// The interval before the next tick of the simulated install progress, by the bar's position,
// for a downloaded setup (the bar starts at 6700) or an install-only run (it starts at 0).
std::chrono::milliseconds NextInstallTickInterval(int position, bool installOnly);

// Before a setup run's simulated progress starts: an install-only run sets FInstallOnlyProgress
// (its bar starts at 0), a downloaded setup clears it (its bar goes on from where it is).
// Returns the position the timer starts from.
int BeginSetupRunProgress(TInstallerState& state, SetupRunKind kind, int barPosition);

// The simulated install progress timer. Each tick chooses the next interval from the current
// position, moves the bar on by 19 (never past the maximum) and reports the new position and
// its percentage. The last rows of each regime make the bar stall just below its end: a
// downloaded setup reaches 9949 after about 33 seconds, an install-only run 9937 after about 45.
class TInstallProgressTimer {
 public:
  using TickHandler = std::function<void(int position, int percent)>;

  TInstallProgressTimer(EventLoop& loop, TickHandler onTick);
  ~TInstallProgressTimer();
  TInstallProgressTimer(const TInstallProgressTimer&) = delete;
  TInstallProgressTimer& operator=(const TInstallProgressTimer&) = delete;

  // Starts from position in the regime installOnly selects; the first tick comes after the
  // design interval.
  void Start(int position, bool installOnly);
  // Stops at once, wherever the bar stands.
  void Stop();

  bool Running() const { return timer_ != 0; }
  int Position() const { return position_; }

 private:
  void schedule(std::chrono::milliseconds interval);
  void tick();

  EventLoop& loop_;
  TickHandler onTick_;
  EventLoop::TimerId timer_ = 0;
  int position_ = 0;
  bool installOnly_ = false;
};

}  // namespace kvr
