// The one thread per transfer engine that drives its sockets: a libcurl multi handle polled in a
// loop, received bytes written straight into the target file through the engine's PartStore,
// and every finished request handed back as a TransferResult through the result handler (which
// runs on this thread; the engine posts it to its event loop). Commands come from the engine's
// thread through a small locked queue and wake the poll at once. It never waits for the disk:
// the store's own thread keeps the state file current.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "net/engine/transfer_request.h"

namespace kvr {

class HttpContext;
class PartStore;
struct ActiveTransfer;

class TransferThread {
 public:
  using ResultHandler = std::function<void(TransferResult result)>;

  TransferThread(HttpContext& context, std::shared_ptr<PartStore> store, ResultHandler onResult);
  // Drops every running request (no results) and joins the thread.
  ~TransferThread();
  TransferThread(const TransferThread&) = delete;
  TransferThread& operator=(const TransferThread&) = delete;

  void add(TransferRequest request);
  // Drops every running or queued request; none of them reports a result.
  void cancelAll();

 private:
  struct CancelAll {};
  using Command = std::variant<TransferRequest, CancelAll>;

  void run();
  void takeCommands();
  void start(TransferRequest request);
  void finishDone();
  void removeAll();
  void push(Command command);

  HttpContext& context_;
  std::shared_ptr<PartStore> store_;
  ResultHandler onResult_;
  CURLM* multi_ = nullptr;

  std::mutex queueMutex_;
  std::vector<Command> queue_;
  bool stopping_ = false;

  // Transfer thread only.
  std::map<CURL*, std::unique_ptr<ActiveTransfer>> active_;
  std::thread thread_;
};

}  // namespace kvr
