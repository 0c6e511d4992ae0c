// The message-loop EventLoop: tasks posted from other threads, timers (one-shot, repeating, a
// timer stopping itself), processPending called from inside a task, quit from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ui_win32/win32_event_loop.h"

namespace kvr::win32 {
namespace {

using std::chrono::milliseconds;

TEST(Win32EventLoop, RunsTasksPostedFromOtherThreadsInOrderOnItsThread) {
  Win32EventLoop loop;
  const std::thread::id loopThread = std::this_thread::get_id();
  std::vector<int> seen;
  bool onLoopThread = true;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) {
      loop.post([&, i] {
        seen.push_back(i);
        onLoopThread = onLoopThread && std::this_thread::get_id() == loopThread;
      });
    }
    loop.post([&] { loop.quit(); });
  });
  loop.run();
  poster.join();
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
  EXPECT_TRUE(onLoopThread);
  EXPECT_FALSE(loop.running());
}

TEST(Win32EventLoop, TimersFireOnceOrRepeatAndMayStopThemselves) {
  Win32EventLoop loop;
  int once = 0;
  int repeats = 0;
  EventLoop::TimerId repeating = 0;
  loop.startTimer(
      milliseconds(1), [&] { ++once; }, false);
  repeating = loop.startTimer(
      milliseconds(1),
      [&] {
        if (++repeats == 3) {
          loop.stopTimer(repeating);
          // A one-shot timer started from a timer's task runs too.
          loop.startTimer(
              milliseconds(1), [&] { loop.quit(); }, false);
        }
      },
      true);
  const EventLoop::TimerId stopped = loop.startTimer(
      milliseconds(1), [] { FAIL(); }, false);
  loop.stopTimer(stopped);
  loop.run();
  EXPECT_EQ(once, 1);
  EXPECT_EQ(repeats, 3);
}

TEST(Win32EventLoop, ProcessPendingInsideATaskRunsLaterTasks) {
  Win32EventLoop loop;
  std::vector<std::string> order;
  loop.post([&] {
    order.push_back("outer");
    loop.post([&] { order.push_back("inner"); });
    loop.processPending();  // re-entrant: the wait inside a task keeps the loop turning
    order.push_back("outer done");
    loop.quit();
  });
  loop.run();
  EXPECT_EQ(order, (std::vector<std::string>{"outer", "inner", "outer done"}));
}

TEST(Win32EventLoop, QuitFromAnotherThreadWakesTheLoop) {
  Win32EventLoop loop;
  std::atomic<bool> started{false};
  loop.post([&] { started = true; });
  std::thread quitter([&] {
    while (!started) std::this_thread::yield();
    loop.quit();
  });
  loop.run();
  quitter.join();
  EXPECT_TRUE(started);
}

}  // namespace
}  // namespace kvr::win32
