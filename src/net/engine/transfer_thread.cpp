#include "net/engine/transfer_thread.h"

#include <utility>

namespace kvr {

// What every system's transfer thread shares: the face forwards to the system's back-end.

TransferThread::TransferThread(HttpContext& context, std::shared_ptr<PartStore> store,
                               ResultHandler onResult)
    : backend_(makeTransferBackend(context, std::move(store), std::move(onResult))) {}

TransferThread::~TransferThread() = default;

void TransferThread::add(TransferRequest request) {
  backend_->add(std::move(request));
}

void TransferThread::cancelAll() {
  backend_->cancelAll();
}

}  // namespace kvr
