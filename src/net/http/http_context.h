// Everything the request functions share for the life of the program: the machine (locale,
// hosts map, CA bundle, proxy, registry, folders), the settings, the trusted CAs, the log hook, and
// a place where the backup-host lists of net/hosts keep their state. One per process; safe to use
// from any thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "net/http/http_settings.h"
#include "net/http/net_log.h"
#include "net/http/tls_trust.h"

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
  // The backup-host lists belong to the room above the request layer (net/hosts/backup_hosts.h,
  // backupHostsOf); the context only keeps them, so that they live exactly as long as it does.
  // make runs once, on first use.
  BackupHostLists& backupHosts(const std::function<std::shared_ptr<BackupHostLists>()>& make);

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
  std::mutex backupHostsMutex_;
  std::shared_ptr<BackupHostLists> backupHosts_;

  mutable std::mutex logMutex_;
  NetLogHook logHook_;

  std::mutex workMutex_;
  std::condition_variable workDone_;
  int runningWork_ = 0;
};

}  // namespace kvr
