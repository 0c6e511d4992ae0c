#include "ui/qt_event_loop.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace kvr {

QtEventLoop::QtEventLoop() = default;

QtEventLoop::~QtEventLoop() {
  for (auto& [id, timer] : timers_) timer->stop();
}

void QtEventLoop::post(Task task) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(task));
    wake = !wakeQueued_;
    wakeQueued_ = true;
  }
  // One queued call drains the queue; tasks posted meanwhile ride on it.
  if (wake)
    QMetaObject::invokeMethod(
        this, [this] { runPosted(); }, Qt::QueuedConnection);
}

void QtEventLoop::runPosted() {
  std::deque<Task> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch.swap(posted_);
    wakeQueued_ = false;
  }
  for (Task& task : batch) task();
}

EventLoop::TimerId QtEventLoop::startTimer(std::chrono::milliseconds interval, Task task,
                                           bool repeat) {
  const TimerId id = nextTimerId_++;
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(!repeat);
  timer->setInterval(interval);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer.get(), &QTimer::timeout, this, [this, id, task = std::move(task), repeat] {
    // A single-shot timer is forgotten before its task runs, so the task may start another.
    Task run = task;
    if (!repeat) {
      auto it = timers_.find(id);
      if (it != timers_.end()) {
        it->second.release()->deleteLater();
        timers_.erase(it);
      }
    }
    run();
  });
  timer->start();
  timers_[id] = std::move(timer);
  return id;
}

void QtEventLoop::stopTimer(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  // The timer may be the one whose task is running: free it once control is back in Qt.
  it->second.release()->deleteLater();
  timers_.erase(it);
}

void QtEventLoop::processPending() {
  runPosted();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventLoop::run() {
  if (quitRequested_) return;
  QEventLoop loop;
  QObject::connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  quitLoop_ = &loop;
  loop.exec();
  quitLoop_ = nullptr;
}

void QtEventLoop::quit() {
  quitRequested_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (quitLoop_) quitLoop_->quit();
      },
      Qt::QueuedConnection);
}

void pauseWithEvents(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace kvr
