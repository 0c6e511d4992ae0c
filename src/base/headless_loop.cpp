/*
 * Runs posted tasks and timers on whichever thread calls run, processPending or runUntil. Other
 * threads reach only the posted queue, guarded by the mutex; the timer map is left to the loop
 * thread. Each runReady pass empties the queue, then fires due timers. When nothing ran, the
 * caller sleeps until a timer is due, a task is posted or quit is called.
 */
#include "base/headless_loop.h"

#include <vector>

namespace kvr {

void HeadlessLoop::post(Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(task));
  }
  wake_.notify_one();
}

EventLoop::TimerId HeadlessLoop::startTimer(std::chrono::milliseconds interval, Task task,
                                            bool repeat) {
  TimerId id = nextTimerId_++;
  timers_[id] = Timer{Clock::now() + interval, interval, std::move(task), repeat};
  return id;
}

void HeadlessLoop::stopTimer(TimerId id) {
  timers_.erase(id);
}

bool HeadlessLoop::runReady() {
  bool ran = false;
  std::deque<Task> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping the queue out means tasks can post new ones without a deadlock; those run in the
    // next pass.
    batch.swap(posted_);
  }
  for (auto& task : batch) {
    task();
    ran = true;
  }
  // Timers may start or stop timers from their handlers: collect the due ids first.
  auto now = Clock::now();
  std::vector<TimerId> due;
  for (const auto& [id, timer] : timers_) {
    if (timer.due <= now) due.push_back(id);
  }
  for (TimerId id : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;
    // Copied before the call, because the handler may stop its own timer and free the entry.
    Task task = it->second.task;
    if (it->second.repeat) {
      // Rescheduled before the handler runs, so the handler can still stop it.
      it->second.due = now + it->second.interval;
    } else {
      timers_.erase(it);
    }
    task();
    ran = true;
  }
  return ran;
}

HeadlessLoop::Clock::time_point HeadlessLoop::nextDue() {
  // Sleeps at most 100 ms even when no timer is due.
  auto next = Clock::now() + std::chrono::milliseconds(100);
  for (const auto& [id, timer] : timers_) {
    if (timer.due < next) next = timer.due;
  }
  return next;
}

void HeadlessLoop::processPending() {
  runReady();
}

void HeadlessLoop::run() {
  while (!quitRequested_) {
    if (runReady()) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_until(lock, nextDue(), [this] { return !posted_.empty() || quitRequested_; });
  }
}

void HeadlessLoop::quit() {
  quitRequested_ = true;
  wake_.notify_all();
}

bool HeadlessLoop::runUntil(const std::function<bool()>& predicate,
                            std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!predicate()) {
    if (Clock::now() >= deadline) return predicate();
    if (runReady()) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    auto until = std::min(nextDue(), deadline);
    // Unlike run, this wait wakes only for posts, due timers or the deadline, not for quit.
    wake_.wait_until(lock, until, [this] { return !posted_.empty(); });
  }
  return true;
}

}  // namespace kvr
