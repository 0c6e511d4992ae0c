/*
 * Keeps the per-process state of the request layer: the machine, the settings, TLS trust, lazily
 * made backup-host lists and a log hook, each guarded by its own mutex. Background jobs are
 * counted under workMutex_: runInBackground raises the count before starting a detached thread,
 * that thread lowers it and wakes waiters when done, and the destructor blocks until the count is
 * back at zero.
 */
#include "net/http/http_context.h"

#include <thread>

#include "platform/machine.h"

namespace kvr {

HttpContext::HttpContext(Machine& machine, HttpSettings settings)
    : machine_(machine),
      settings_(std::move(settings)),
      tlsTrust_(machine, settings_.systemCaBundle) {}

HttpContext::~HttpContext() {
  waitForBackgroundWork();
}

BackupHostLists& HttpContext::backupHosts(
    const std::function<std::shared_ptr<BackupHostLists>()>& make) {
  std::lock_guard lock(backupHostsMutex_);
  if (!backupHosts_) backupHosts_ = make();
  return *backupHosts_;
}

void HttpContext::setLogHook(NetLogHook hook) {
  std::lock_guard lock(logMutex_);
  logHook_ = std::move(hook);
}

NetLogHook HttpContext::logHook() const {
  std::lock_guard lock(logMutex_);
  return logHook_;
}

void HttpContext::log(const std::string& line) const {
  netLog(logHook(), line);
}

void HttpContext::beginBackgroundWork() {
  std::lock_guard lock(workMutex_);
  ++runningWork_;
}

void HttpContext::endBackgroundWork() {
  std::lock_guard lock(workMutex_);
  --runningWork_;
  workDone_.notify_all();
}

bool HttpContext::runInBackground(std::function<void()> work) {
  beginBackgroundWork();
  try {
    std::thread([this, work = std::move(work)]() mutable {
      try {
        work();
      } catch (...) {
        // A failing job must not take the process down.
      }
      work = nullptr;  // everything of the job is gone before the context may go
      endBackgroundWork();
    }).detach();
    return true;
  } catch (...) {
    endBackgroundWork();
    return false;
  }
}

void HttpContext::waitForBackgroundWork() {
  std::unique_lock lock(workMutex_);
  workDone_.wait(lock, [this] { return runningWork_ == 0; });
}

}  // namespace kvr
