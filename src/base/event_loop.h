// The program's one main loop: windows, timers and every download event run on it.
// Other threads hand work to it with post(); an event is never delivered synchronously from
// inside the call that caused it, so an owner may free or restart the sender from its handler.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace kvr {

class EventLoop {
 public:
  using Task = std::function<void()>;
  using TimerId = std::uint64_t;

  virtual ~EventLoop() = default;

  // Queues task to run on the loop's thread. Safe from any thread.
  virtual void post(Task task) = 0;

  // Calls task after interval (and every interval after that when repeat is set), on the loop's
  // thread. Loop thread only. Returns an id for stopTimer; 0 is never a valid id.
  virtual TimerId startTimer(std::chrono::milliseconds interval, Task task, bool repeat) = 0;
  virtual void stopTimer(TimerId id) = 0;

  // Runs every posted task and due timer once, without blocking; re-entrant, for the few waits
  // that must keep the window alive (waiting for the setup, for the offer archive).
  virtual void processPending() = 0;

  // Runs until quit() is called. quit() is safe from any thread.
  virtual void run() = 0;
  virtual void quit() = 0;

  // True while run() has not been asked to quit.
  virtual bool running() const = 0;
};

}  // namespace kvr
