// The one thread per transfer engine that drives its sockets: received bytes go straight into
// the target file through the engine's PartStore, and every finished request comes back as a
// TransferResult through the result handler (which runs on this thread; the engine posts it to
// its event loop). Commands come from the engine's thread and take effect at once. It never
// waits for the disk: the store's own thread keeps the state file current. Each system drives
// the sockets with its own HTTP client (engine/<system>/).
#pragma once

#include <functional>
#include <memory>

#include "net/engine/transfer_request.h"

namespace kvr {

class HttpContext;
class PartStore;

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

  // The system's client and its thread (engine/<system>/), made by makeTransferBackend.
  class Backend {
   public:
    virtual ~Backend() = default;
    virtual void add(TransferRequest request) = 0;
    virtual void cancelAll() = 0;
  };

 private:
  std::unique_ptr<Backend> backend_;
};

// The system's back-end (defined in engine/<system>/).
std::unique_ptr<TransferThread::Backend> makeTransferBackend(
    HttpContext& context, std::shared_ptr<PartStore> store, TransferThread::ResultHandler onResult);

}  // namespace kvr
