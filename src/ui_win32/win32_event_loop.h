// The program's main loop on the thread's Windows message queue: posted tasks and timers run
// between window messages, so the downloads, the setup wait and the windows share one thread.
// A hidden message-only window receives the loop's own messages.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "base/event_loop.h"
#include "ui_win32/win32_api.h"

namespace kvr::win32 {

class Win32EventLoop final : public EventLoop {
 public:
  // The calling thread becomes the loop's thread.
  Win32EventLoop();
  ~Win32EventLoop() override;
  Win32EventLoop(const Win32EventLoop&) = delete;
  Win32EventLoop& operator=(const Win32EventLoop&) = delete;

  void post(Task task) override;
  TimerId startTimer(std::chrono::milliseconds interval, Task task, bool repeat) override;
  void stopTimer(TimerId id) override;
  // Runs the posted tasks, then every message waiting in the thread's queue; re-entrant.
  void processPending() override;
  void run() override;
  void quit() override;
  bool running() const override { return !quitRequested_; }

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Runs the tasks posted so far (those they post themselves come on the next turn).
  void runPosted();
  void timerDue(TimerId id);

  HWND window_ = nullptr;
  std::mutex mutex_;
  std::deque<Task> posted_;
  bool wakeQueued_ = false;  // guarded by mutex_
  struct Timer {
    Task task;
    bool repeat;
  };
  std::map<TimerId, Timer> timers_;
  TimerId nextTimerId_ = 1;
  std::atomic<bool> quitRequested_{false};
};

// One message of the thread's queue, handed to the window it belongs to: its top-level window may
// take a key first (kPreTranslate), as the windows of this room do for Enter, Escape and Tab.
void dispatchMessage(MSG& message);

// Lets the windows live for about duration: messages are handled while it waits, never a plain
// sleep. The setup wait's rounds and the bar's animation steps are paced by it.
void pauseWithEvents(std::chrono::milliseconds duration);

}  // namespace kvr::win32
