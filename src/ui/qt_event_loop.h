// The program's main loop on Qt's event loop: posted tasks and timers run on the GUI thread
// between window events, so the downloads, the setup wait and the windows share one thread.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "base/event_loop.h"

namespace kvr {

class QtEventLoop final : public QObject, public EventLoop {
 public:
  // Needs a QCoreApplication (or QApplication) that outlives the loop; its thread is the loop's.
  QtEventLoop();
  ~QtEventLoop() override;
  QtEventLoop(const QtEventLoop&) = delete;
  QtEventLoop& operator=(const QtEventLoop&) = delete;

  void post(Task task) override;
  TimerId startTimer(std::chrono::milliseconds interval, Task task, bool repeat) override;
  void stopTimer(TimerId id) override;
  // Runs the posted tasks, then every pending window event and due timer (Qt's own queue);
  // re-entrant.
  void processPending() override;
  void run() override;
  void quit() override;
  bool running() const override { return !quitRequested_; }

 private:
  // Runs the tasks posted so far (not those they post themselves: those come on the next turn).
  void runPosted();

  std::mutex mutex_;
  std::deque<Task> posted_;
  bool wakeQueued_ = false;  // guarded by mutex_
  std::map<TimerId, std::unique_ptr<QTimer>> timers_;
  TimerId nextTimerId_ = 1;
  std::atomic<bool> quitRequested_{false};
  QEventLoop* quitLoop_ = nullptr;  // the loop run() is in
};

// Lets the window live for about duration: a nested event loop ended by a timer, never a sleep.
// The setup wait's rounds and the bar's animation steps are paced by it.
void pauseWithEvents(std::chrono::milliseconds duration);

}  // namespace kvr
