/*
 * Turns download percentages, bar positions and animation targets into the bar's numbers through
 * pure functions. TInstallProgressTimer is the only holder of state: the position, the regime and
 * the id of its pending timer. It re-arms itself on the event loop after each tick, and the delay
 * comes from one of two interval tables indexed by position, so the ticks slow as the bar nears
 * its end.
 */
#include "install/progress_model.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace kvr {

namespace {

constexpr std::string_view kInstallWordKey = "M_DownloadpgInstall";
constexpr std::string_view kInstallWordDefault = "Installing";
// "%" and the Arabic word for "installing" and ": ", in logical order; the digits follow.
constexpr std::string_view kArabicInstalling = "%\u062A\u062B\u0628\u064A\u062A: ";

struct IntervalRow {
  int upTo;  // the row covers positions up to and including this one
  int milliseconds;
};

// Downloaded setup: the bar starts at 6700.
constexpr IntervalRow kDownloadedRegime[] = {
    {5999, 30},  {6999, 80},  {7999, 140}, {8499, 170}, {8999, 200},
    {9599, 220}, {9799, 380}, {9899, 520}, {9929, 650},
};
constexpr int kDownloadedStall = 1'000'000;

// Install-only run: the bar starts at 0.
constexpr IntervalRow kInstallOnlyRegime[] = {
    {399, 30},  {2999, 40},  {5999, 50},  {6999, 70},
    {7999, 80}, {8999, 100}, {9399, 200}, {9899, 500},
};
constexpr int kInstallOnlyStall = 10'000'000;

// Rows are scanned in order and the first one whose upTo is at least position wins, so the rows
// must ascend. For example, a downloaded setup at 6719 falls in the 6999 row and waits 80 ms. Past
// the last row the stall value applies.
template <std::size_t N>
int intervalFor(int position, const IntervalRow (&rows)[N], int stall) {
  for (const IntervalRow& row : rows) {
    if (position <= row.upTo) return row.milliseconds;
  }
  return stall;
}

}  // namespace

std::string InstallProgressText(const TLanguage& language, std::string_view languageName,
                                int percent) {
  const std::string digits = std::to_string(std::clamp(percent, 0, 100));
  if (equalsIgnoreCase(languageName, "Arabic")) return std::string(kArabicInstalling) + digits;
  return language.GetMessage(kInstallWordKey, kInstallWordDefault) + ": " + digits + "%";
}

DownloadProgressView DownloadProgress(double percentDone) {
  // NaN fails every comparison and counts as nothing done.
  const double p = percentDone >= 0 ? std::min(percentDone, 100.0) : 0.0;
  DownloadProgressView view;
  // For example, p = 50 gives position 3350 and percent 33. For p = 0.5, 33.5 truncates to 33 and
  // the floor raises the position to 50. For p = 100 the result is 6700 and 67%.
  view.position = std::max(static_cast<int>(std::trunc(p * 67)), kDownloadProgressFloor);
  view.percent = static_cast<int>(std::trunc(p * 0.67));
  return view;
}

int PercentOfBar(int position, int maximum) {
  if (maximum <= 0) return 0;
  // Example: 9949 of 10000 is 99.49, which truncates to 99. A negative position clamps to 0.
  const double percent = std::trunc(static_cast<double>(position) / maximum * 100);
  return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

AnimationPlan PlanAnimation(int position, int target, int widthPixels) {
  AnimationPlan plan;
  if (target <= 0 || widthPixels <= 0) return plan;
  // Example: from 6700 towards 10000 at 600 pixels, the steps are trunc(3300 * 600 / 10000) = 198
  // and the increment is 16. The loop therefore ends at 6700 + 198 * 16 = 9868. A position above
  // target gives negative steps, which become 0.
  plan.steps =
      static_cast<int>(std::trunc(static_cast<double>(target - position) * widthPixels / target));
  plan.increment = target / widthPixels;
  if (plan.steps < 0) plan.steps = 0;
  return plan;
}

void AnimateBar(int& position, int target, const BarAnimationSeams& seams, int widthPixels) {
  const AnimationPlan plan = PlanAnimation(position, target, widthPixels);
  for (int step = 0; step < plan.steps; ++step) {
    position += plan.increment;
    if (seams.taskbar) seams.taskbar(position, target);
    if (seams.show) seams.show(position, PercentOfBar(position));
    if (seams.pause) seams.pause();
  }
}

std::chrono::milliseconds NextInstallTickInterval(int position, bool installOnly) {
  const int ms = installOnly ? intervalFor(position, kInstallOnlyRegime, kInstallOnlyStall)
                             : intervalFor(position, kDownloadedRegime, kDownloadedStall);
  return std::chrono::milliseconds(ms);
}

int BeginSetupRunProgress(TInstallerState& state, SetupRunKind kind, int barPosition) {
  state.FInstallOnlyProgress = kind == SetupRunKind::kInstallOnly;
  return state.FInstallOnlyProgress ? 0 : barPosition;
}

TInstallProgressTimer::TInstallProgressTimer(EventLoop& loop, TickHandler onTick)
    : loop_(loop), onTick_(std::move(onTick)) {}

// Stopping here keeps the loop from holding a pending tick whose callback captures this object.
TInstallProgressTimer::~TInstallProgressTimer() {
  Stop();
}

void TInstallProgressTimer::Start(int position, bool installOnly) {
  Stop();
  position_ = std::clamp(position, 0, kProgressMax);
  installOnly_ = installOnly;
  // Calling Stop first means a restart never leaves two timers running.
  schedule(kInstallTimerFirstInterval);
}

void TInstallProgressTimer::Stop() {
  if (timer_ != 0) loop_.stopTimer(timer_);
  timer_ = 0;
}

void TInstallProgressTimer::schedule(std::chrono::milliseconds interval) {
  timer_ = loop_.startTimer(
      interval, [this] { tick(); }, false);
}

void TInstallProgressTimer::tick() {
  timer_ = 0;
  // The interval is chosen from the position before the step. For a downloaded setup at 9930
  // (above the 9929 row), the next tick is scheduled 1,000,000 ms later, and only then does the
  // position move to 9949. That is where the bar stalls.
  schedule(NextInstallTickInterval(position_, installOnly_));
  position_ = std::min(position_ + kInstallTickStep, kProgressMax);
  if (onTick_) onTick_(position_, PercentOfBar(position_));
}

}  // namespace kvr
