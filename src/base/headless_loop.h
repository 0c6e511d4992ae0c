// EventLoop without a window system: used by silent mode, the command-line tools and tests.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "base/event_loop.h"

namespace kvr {

class HeadlessLoop final : public EventLoop {
 public:
  HeadlessLoop() = default;
  HeadlessLoop(const HeadlessLoop&) = delete;
  HeadlessLoop& operator=(const HeadlessLoop&) = delete;

  void post(Task task) override;
  TimerId startTimer(std::chrono::milliseconds interval, Task task, bool repeat) override;
  void stopTimer(TimerId id) override;
  void processPending() override;
  void run() override;
  void quit() override;
  bool running() const override { return !quitRequested_; }

  // Runs the loop until predicate() holds or timeout passes; returns predicate(). For tests and
  // tools that wait for one outcome.
  bool runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);

 private:
  using Clock = std::chrono::steady_clock;
  struct Timer {
    Clock::time_point due;
    std::chrono::milliseconds interval;
    Task task;
    bool repeat;
  };

  // Runs posted tasks and due timers; returns whether anything ran.
  bool runReady();
  Clock::time_point nextDue();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> posted_;
  std::map<TimerId, Timer> timers_;  // loop thread only
  TimerId nextTimerId_ = 1;
  std::atomic<bool> quitRequested_{false};
};

}  // namespace kvr
