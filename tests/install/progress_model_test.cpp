/*
 * Tests the installer's progress bar arithmetic: how a download percentage maps onto the bar, the
 * text beside it, the stepwise animation towards a target, and the timer that creeps the bar
 * forward while a setup runs. The bar runs to 10000 with the download phase ending at 6700, and
 * the shown percent is the position divided by 100, rounded down. Timer tests use a loop whose
 * single-shot timers fire only on request, so simulated time is the sum of fired intervals.
 */
#include "install/progress_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "base/text.h"

namespace kvr {
namespace {

// A loop whose timers fire only when the test says so.
class ManualTimerLoop final : public EventLoop {
 public:
  struct Timer {
    std::chrono::milliseconds interval;
    Task task;
  };

  // Posted tasks run at once, inside post.
  void post(Task task) override { task(); }
  TimerId startTimer(std::chrono::milliseconds interval, Task task, bool repeat) override {
    // The progress timer arms a new single-shot timer for each tick instead of asking for a
    // repeating one.
    EXPECT_FALSE(repeat);
    // Ids start at 1 and only grow, so the map's first entry is the oldest pending timer.
    timers_[++next_] = Timer{interval, std::move(task)};
    return next_;
  }
  void stopTimer(TimerId id) override { timers_.erase(id); }
  void processPending() override {}
  void run() override {}
  void quit() override {}
  bool running() const override { return true; }

  std::size_t pending() const { return timers_.size(); }
  std::chrono::milliseconds nextInterval() const { return timers_.begin()->second.interval; }
  // Fires the one pending timer; returns its interval.
  std::chrono::milliseconds fire() {
    EXPECT_EQ(timers_.size(), 1u);
    auto it = timers_.begin();
    // The entry is taken out before its task runs, so the task may start the next timer or stop
    // without touching it.
    Timer timer = std::move(it->second);
    timers_.erase(it);
    timer.task();
    return timer.interval;
  }

 private:
  std::map<TimerId, Timer> timers_;
  TimerId next_ = 0;
};

struct DownloadCase {
  double percentDone;
  int position;
  int percent;
};

// Position is the percentage times 67, rounded down, kept between 50 and 6700: 50% gives 3350 and
// 33%, 99.9% gives 6693 and 66%, and 0.75% gives 50.25 and so 50.
TEST(DownloadProgress, FillsTheBarToTwoThirds) {
  const DownloadCase cases[] = {
      {0.0, 50, 0},
      {0.5, 50, 0},
      {0.75, 50, 0},
      {1.0, 67, 0},
      {50.0, 3350, 33},
      {99.9, 6693, 66},
      {100.0, 6700, 67},
      // A server that ignores ranges can report more than the whole file.
      {400.0, 6700, 67},
      {-3.0, 50, 0},
      {std::nan(""), 50, 0},
  };
  for (const DownloadCase& c : cases) {
    const DownloadProgressView view = DownloadProgress(c.percentDone);
    EXPECT_EQ(view.position, c.position) << c.percentDone;
    EXPECT_EQ(view.percent, c.percent) << c.percentDone;
  }
}

// The percentage is clamped to 0..100; English uses "Installing", and a German file's
// M_DownloadpgInstall in [KVR_M] replaces the word.
TEST(ProgressText, IsTheWordAndThePercentage) {
  TLanguage english("KVR");
  EXPECT_EQ(InstallProgressText(english, "English", 67), "Installing: 67%");
  EXPECT_EQ(InstallProgressText(english, "English", 268), "Installing: 100%");
  EXPECT_EQ(InstallProgressText(english, "English", -1), "Installing: 0%");

  TLanguage german("KVR");
  german.LoadFromStream("[KVR_M]\nM_DownloadpgInstall=Installation\n");
  EXPECT_EQ(InstallProgressText(german, "German", 5), "Installation: 5%");
}

// For Arabic, matched in any letter case, the file's word is ignored and a fixed text with the
// percent sign first is used.
TEST(ProgressText, ArabicIsTheFixedTextWithThePercentSignFirst) {
  TLanguage arabic("KVR");
  arabic.LoadFromStream("[KVR_M]\nM_DownloadpgInstall=ignored\n");
  const std::u32string expected = U"%\u062A\u062B\u0628\u064A\u062A: 67";
  EXPECT_EQ(utf8ToUtf32(InstallProgressText(arabic, "Arabic", 67)), expected);
  EXPECT_EQ(utf8ToUtf32(InstallProgressText(arabic, "arabic", 67)), expected);
  EXPECT_EQ(utf8ToUtf32(InstallProgressText(arabic, "ARABIC", 100)),
            U"%\u062A\u062B\u0628\u064A\u062A: 100");
}

// The increment is 11 towards 6700 and 16 towards 10000; within one increment of the target or
// past it no steps are planned. Steps stop short: 6000 to 6700 takes 62 steps and ends at 6682.
TEST(Animation, StepCountsAndIncrements) {
  struct Case {
    int position, target, steps, increment;
  };
  const Case cases[] = {
      {0, 6700, 600, 11},    {6700, 6700, 0, 11},    {6000, 6700, 62, 11}, {6699, 6700, 0, 11},
      {6800, 6700, 0, 11},   {6700, 10000, 198, 16}, {9949, 10000, 3, 16}, {9937, 10000, 3, 16},
      {10000, 10000, 0, 16}, {9990, 10000, 0, 16},
  };
  for (const Case& c : cases) {
    const AnimationPlan plan = PlanAnimation(c.position, c.target);
    EXPECT_EQ(plan.steps, c.steps) << c.position << " -> " << c.target;
    EXPECT_EQ(plan.increment, c.increment) << c.position << " -> " << c.target;
  }
}

TEST(Animation, ReportsEachStepAgainstItsTargetAndPauses) {
  std::vector<std::pair<int, int>> shown, taskbar;
  int pauses = 0;
  BarAnimationSeams seams{[&](int p, int percent) { shown.emplace_back(p, percent); },
                          [&](int p, int total) { taskbar.emplace_back(p, total); },
                          [&] { ++pauses; }};
  int position = 6000;
  AnimateBar(position, kDownloadPhaseEnd, seams);
  EXPECT_EQ(position, 6000 + 62 * 11);
  ASSERT_EQ(shown.size(), 62u);
  EXPECT_EQ(pauses, 62);
  // The first step from 6000 shows 6011 and 60%, and the taskbar total is the target, 6700.
  EXPECT_EQ(shown.front(), std::make_pair(6011, 60));
  EXPECT_EQ(taskbar.back(), std::make_pair(6682, 6700));

  shown.clear();
  int full = 9949;
  AnimateBar(full, kProgressMax, seams);
  EXPECT_EQ(full, 9997);
  EXPECT_EQ(shown.back(), std::make_pair(9997, 99));

  shown.clear();
  int done = 6700;
  AnimateBar(done, kDownloadPhaseEnd, seams);
  EXPECT_TRUE(shown.empty());
}

// The interval lengthens as the bar fills; from 9930 on it is 1,000,000 ms, which the tests treat
// as a stall.
TEST(InstallTickInterval, DownloadedRegimeBoundaries) {
  const std::pair<int, int> rows[] = {
      {0, 30},     {5999, 30},  {6000, 80},  {6999, 80},        {7000, 140},
      {7999, 140}, {8000, 170}, {8499, 170}, {8500, 200},       {8999, 200},
      {9000, 220}, {9599, 220}, {9600, 380}, {9799, 380},       {9800, 520},
      {9899, 520}, {9900, 650}, {9929, 650}, {9930, 1'000'000}, {10000, 1'000'000},
  };
  for (auto [position, ms] : rows) {
    EXPECT_EQ(NextInstallTickInterval(position, false).count(), ms) << position;
  }
}

// The install-only regime uses shorter intervals over most of the bar and stalls from 9900 at
// 10,000,000 ms.
TEST(InstallTickInterval, InstallOnlyRegimeBoundaries) {
  const std::pair<int, int> rows[] = {
      {0, 30},     {399, 30},   {400, 40},   {2999, 40},  {3000, 50},         {5999, 50},
      {6000, 70},  {6999, 70},  {7000, 80},  {7999, 80},  {8000, 100},        {8999, 100},
      {9000, 200}, {9399, 200}, {9400, 500}, {9899, 500}, {9900, 10'000'000}, {10000, 10'000'000},
  };
  for (auto [position, ms] : rows) {
    EXPECT_EQ(NextInstallTickInterval(position, true).count(), ms) << position;
  }
}

TEST(SetupRunProgress, TheInstallOnlyRunSetsItsRegime) {
  TInstallerState state;
  // An install-only run starts the bar at 0 whatever position is given and sets the flag; a
  // downloaded run keeps 6700 and clears it.
  EXPECT_EQ(BeginSetupRunProgress(state, SetupRunKind::kInstallOnly, 3000), 0);
  EXPECT_TRUE(state.FInstallOnlyProgress);
  EXPECT_EQ(BeginSetupRunProgress(state, SetupRunKind::kDownloaded, 6700), 6700);
  EXPECT_FALSE(state.FInstallOnlyProgress);
}

// Runs the timer until the bar stalls; returns the simulated milliseconds up to the stall's
// position and that position.
std::pair<long long, int> runUntilStall(bool installOnly, int start) {
  ManualTimerLoop loop;
  int last = -1;
  TInstallProgressTimer timer(loop, [&](int position, int percent) {
    EXPECT_EQ(percent, PercentOfBar(position));
    last = position;
  });
  timer.Start(start, installOnly);
  EXPECT_EQ(loop.nextInterval(), kInstallTimerFirstInterval);
  long long elapsed = 0;
  // The tick that chooses the stall interval still moves the bar once more.
  while (loop.nextInterval().count() < 1'000'000) elapsed += loop.fire().count();
  EXPECT_EQ(timer.Position(), last);
  return {elapsed, last};
}

TEST(InstallProgressTimer, DownloadedSetupStallsAt9949AfterAboutThirtyThreeSeconds) {
  // From the end of the download phase the last tick before the stall leaves the bar at 9949, 99%.
  const auto [elapsed, position] = runUntilStall(false, kDownloadPhaseEnd);
  EXPECT_EQ(position, 9949);
  EXPECT_EQ(PercentOfBar(position), 99);
  EXPECT_GT(elapsed, 30'000);
  EXPECT_LT(elapsed, 36'000);
}

TEST(InstallProgressTimer, InstallOnlyRunStallsAt9937AfterAboutFortyFiveSeconds) {
  const auto [elapsed, position] = runUntilStall(true, 0);
  EXPECT_EQ(position, 9937);
  EXPECT_GT(elapsed, 42'000);
  EXPECT_LT(elapsed, 48'000);
}

TEST(InstallProgressTimer, NeverPassesTheMaximumAndStopsAtOnce) {
  ManualTimerLoop loop;
  std::vector<int> positions;
  TInstallProgressTimer timer(loop, [&](int position, int) { positions.push_back(position); });
  // From 9990 each tick is clamped to 10000, and the timer keeps running there until stopped.
  timer.Start(9990, false);
  loop.fire();
  loop.fire();
  EXPECT_EQ(positions, (std::vector<int>{10000, 10000}));
  EXPECT_TRUE(timer.Running());
  timer.Stop();
  EXPECT_FALSE(timer.Running());
  EXPECT_EQ(loop.pending(), 0u);
  timer.Stop();  // twice is harmless
}

// Stopping from inside the tick callback must keep the timer from arming its next tick.
TEST(InstallProgressTimer, StopFromItsOwnTickLeavesNoTimer) {
  ManualTimerLoop loop;
  TInstallProgressTimer* self = nullptr;
  TInstallProgressTimer timer(loop, [&](int, int) { self->Stop(); });
  self = &timer;
  timer.Start(6700, false);
  loop.fire();
  EXPECT_FALSE(timer.Running());
  EXPECT_EQ(loop.pending(), 0u);
}

}  // namespace
}  // namespace kvr
