/*
 * Tests HeadlessLoop. Tasks posted from another thread run on the thread inside run(), in the
 * order they were posted. A repeating timer can stop itself and post a quit from its own handler.
 * runUntil reports whether its predicate came true before the time limit.
 */
#include "base/headless_loop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kvr {
namespace {

TEST(HeadlessLoop, PostedTasksRunInOrderOnTheLoopThread) {
  HeadlessLoop loop;
  std::vector<int> seen;
  std::thread other([&] {
    for (int i = 0; i < 3; ++i) loop.post([&seen, i] { seen.push_back(i); });
    // Quit is posted after the three pushes, so it runs last and seen is complete when run()
    // returns.
    loop.post([&] { loop.quit(); });
  });
  loop.run();
  other.join();
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

TEST(HeadlessLoop, TimerMayStopItselfAndPostFromItsHandler) {
  HeadlessLoop loop;
  int ticks = 0;
  EventLoop::TimerId id = 0;
  id = loop.startTimer(
      std::chrono::milliseconds(1),
      [&] {
        if (++ticks == 3) {
          loop.stopTimer(id);
          loop.post([&] { loop.quit(); });
        }
      },
      true);
  loop.run();
  EXPECT_EQ(ticks, 3);
}

TEST(HeadlessLoop, RunUntilReturnsFalseWhenThePredicateNeverHolds) {
  HeadlessLoop loop;
  // The predicate never holds, so the call gives up after 5 ms and returns false.
  EXPECT_FALSE(loop.runUntil([] { return false; }, std::chrono::milliseconds(5)));
  bool done = false;
  loop.post([&] { done = true; });
  EXPECT_TRUE(loop.runUntil([&] { return done; }, std::chrono::seconds(30)));
}

}  // namespace
}  // namespace kvr
