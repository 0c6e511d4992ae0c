// Everything the request functions share for the life of the program: the machine (locale,
// hosts map, CA bundle, proxy, registry, folders), the settings, the trusted CAs, the backup-host
// lists and the log hook. One per process; safe to use from any thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "net/http_settings.h"
#include "net/net_log.h"
#include "net/tls_trust.h"

namespace kvr {

class Machine;
class BackupHostLists;

class HttpContext {
 public:
  explicit HttpContext(Machine& machine, HttpSettings settings = {});
  // Waits for the background posts still running (each is bounded by its time-outs).
  ~HttpContext();
  HttpContext(const HttpContext&) = delete;
  HttpContext& operator=(const HttpContext&) = delete;

  Machine& machine() const { return machine_; }
  const HttpSettings& settings() const { return settings_; }
  TlsTrust& tlsTrust() { return tlsTrust_; }
  BackupHostLists& backupHosts() { return *backupHosts_; }

  // The optional log hook; it is called from whichever thread logs.
  void setLogHook(NetLogHook hook);
  void log(const std::string& line) const;
  NetLogHook logHook() const;

  // Runs work on a thread of its own that ends by itself; nobody waits for it but this context,
  // which outlives it. Whatever work raises is dropped; work's captures are gone before the
  // context may go. False when no thread could be started: work was dropped without running.
  bool runInBackground(std::function<void()> work);
  void waitForBackgroundWork();

 private:
  void beginBackgroundWork();
  void endBackgroundWork();

  Machine& machine_;
  HttpSettings settings_;
  TlsTrust tlsTrust_;
  std::unique_ptr<BackupHostLists> backupHosts_;

  mutable std::mutex logMutex_;
  NetLogHook logHook_;

  std::mutex workMutex_;
  std::condition_variable workDone_;
  int runningWork_ = 0;
};

}  // namespace kvr
