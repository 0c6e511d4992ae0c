// The transfer thread over libcurl.
#include <curl/curl.h>

#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "net/engine/part_store.h"
#include "net/engine/posix/curl_transfer_handle.h"
#include "net/engine/reply_receiver.h"
#include "net/engine/transfer_thread.h"

namespace kvr {

// One running request: its handle and what its reply has shown so far.
struct ActiveTransfer {
  // The receiver takes ownership of the request. libcurl's callbacks get this object's address, so
  // it lives behind a unique_ptr and never moves while its handle runs.
  ActiveTransfer(TransferRequest request, PartStore& store) : receiver(std::move(request), store) {}

  ReplyReceiver receiver;
  CurlEasy easy;
  // Starts empty so that resultOf can tell whether libcurl wrote a message of its own into it.
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

// Upper bound of one wait in curl_multi_poll; a push or the destructor wakes the poll earlier.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

// libcurl hands over every header line, including the status line of each interim or redirect
// reply. Returning the full count lets the exchange go on.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<ActiveTransfer*>(user);
  const std::size_t bytes = size * count;
  transfer->receiver.headerLine(std::string_view(data, bytes));
  return bytes;
}

// libcurl ends the exchange when the write callback takes fewer bytes than it was given.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<ActiveTransfer*>(user);
  const std::size_t bytes = size * count;
  // When the receiver stops, returning 0 makes libcurl end with a write error; the receiver's
  // recorded outcome then wins inside fail().
  return transfer->receiver.body(std::string_view(data, bytes)) ? bytes : 0;
}

TransferResult resultOf(ActiveTransfer& transfer, CURLcode code) {
  TransferResult result;
  if (code == CURLE_OK) {
    // A clean end still goes through the receiver's length check, which fails a short body with
    // the socket error mapped from CURLE_PARTIAL_FILE.
    result = transfer.receiver.finish(SocketErrorOf(CURLE_PARTIAL_FILE, 0));
  } else {
    long osErrno = 0;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_OS_ERRNO, &osErrno);
    // libcurl's detailed message in errorBuffer is preferred; the generic text for the code is
    // used only when the buffer is still empty.
    result = transfer.receiver.fail(SocketErrorOf(code, osErrno), transfer.errorBuffer[0]
                                                                      ? transfer.errorBuffer
                                                                      : curl_easy_strerror(code));
  }
  // Read whatever the outcome. The string belongs to the handle, so it is copied into the result
  // before finishDone removes the handle.
  char* effective = nullptr;
  curl_easy_getinfo(transfer.easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
  if (effective != nullptr) result.effectiveUrl = effective;
  return result;
}

}  // namespace

// The thread of a libcurl multi handle, polled in a loop; commands come through a small locked
// queue and wake the poll at once.
class CurlTransferBackend final : public TransferThread::Backend {
 public:
  CurlTransferBackend(HttpContext& context, std::shared_ptr<PartStore> store,
                      TransferThread::ResultHandler onResult);
  ~CurlTransferBackend() override;
  CurlTransferBackend(const CurlTransferBackend&) = delete;
  CurlTransferBackend& operator=(const CurlTransferBackend&) = delete;

  void add(TransferRequest request) override;
  // Drops every running or queued request; none of them reports a result.
  void cancelAll() override;

 private:
  // Commands share one variant so that adds and cancels are carried out in exactly the order they
  // were pushed.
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
  TransferThread::ResultHandler onResult_;
  // Stays null if curl_multi_init fails; run() then returns at once and pushed commands never take
  // effect.
  CURLM* multi_ = nullptr;

  // Guards queue_ and stopping_, the only state that the caller's thread and the transfer thread
  // both touch.
  std::mutex queueMutex_;
  std::vector<Command> queue_;
  bool stopping_ = false;

  // Transfer thread only.
  std::map<CURL*, std::unique_ptr<ActiveTransfer>> active_;
  std::thread thread_;
};

CurlTransferBackend::CurlTransferBackend(HttpContext& context, std::shared_ptr<PartStore> store,
                                         TransferThread::ResultHandler onResult)
    : context_(context), store_(std::move(store)), onResult_(std::move(onResult)) {
  CurlEasy warmUp;  // initialises libcurl once per process before the multi handle exists
  multi_ = curl_multi_init();
  // Started last, once multi_ exists, because run() reads it straight away.
  thread_ = std::thread([this] { run(); });
}

CurlTransferBackend::~CurlTransferBackend() {
  {
    std::lock_guard lock(queueMutex_);
    // Set under the lock, so run() sees it at its next check, which follows takeCommands.
    stopping_ = true;
  }
  // Ends a poll that is waiting, so the stop is noticed without waiting out kPollInterval.
  if (multi_ != nullptr) curl_multi_wakeup(multi_);
  if (thread_.joinable()) thread_.join();
  // Cleaned up only after the join, so the thread can never use a freed multi handle.
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
}

void CurlTransferBackend::push(Command command) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(command));
  }
  // Woken outside the lock; the thread takes the command at the start of its next round.
  if (multi_ != nullptr) curl_multi_wakeup(multi_);
}

void CurlTransferBackend::add(TransferRequest request) {
  push(std::move(request));
}

void CurlTransferBackend::cancelAll() {
  push(CancelAll{});
}

// Each round takes commands, checks for a stop, advances every transfer, reports finished ones,
// then waits. After a stop, removeAll drops the remaining transfers without any result.
void CurlTransferBackend::run() {
  if (multi_ == nullptr) return;
  for (;;) {
    takeCommands();
    {
      std::lock_guard lock(queueMutex_);
      if (stopping_) break;
    }
    int running = 0;
    curl_multi_perform(multi_, &running);
    finishDone();
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(kPollInterval.count()), nullptr);
  }
  removeAll();
}

void CurlTransferBackend::takeCommands() {
  std::vector<Command> commands;
  {
    std::lock_guard lock(queueMutex_);
    // Swapping empties the queue under the lock, so starting requests and cancelling run without
    // holding it.
    commands.swap(queue_);
  }
  for (Command& command : commands) {
    // Commands are handled in order: "add A, cancel, add B" drops A and starts B.
    if (std::holds_alternative<CancelAll>(command)) {
      removeAll();
    } else {
      start(std::move(std::get<TransferRequest>(command)));
    }
  }
}

void CurlTransferBackend::start(TransferRequest request) {
  auto transfer = std::make_unique<ActiveTransfer>(std::move(request), *store_);
  if (!transfer->easy) {
    // The receiver has not stopped yet, so fail() reports this error. The transfer is destroyed on
    // return and never enters active_.
    onResult_(transfer->receiver.fail(SocketErrorOf(CURLE_OUT_OF_MEMORY, 0),
                                      "cannot create an HTTP client"));
    return;
  }
  CURL* curl = transfer->easy.get();
  // The shared setup runs first; the callbacks and their data belong to this file, as the setup
  // function's contract requires.
  SetUpTransferHandle(transfer->easy, context_, transfer->receiver.request());
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, transfer.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, transfer.get());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
  curl_easy_setopt(curl, CURLOPT_PRIVATE, transfer.get());
  if (curl_multi_add_handle(multi_, curl) != CURLM_OK) {
    onResult_(
        transfer->receiver.fail(SocketErrorOf(CURLE_FAILED_INIT, 0), "cannot start the request"));
    return;
  }
  // Keyed by handle so that finishDone can find the transfer from a CURLMsg's easy_handle.
  active_[curl] = std::move(transfer);
}

void CurlTransferBackend::finishDone() {
  int left = 0;
  // Drains every queued message; messages that are not CURLMSG_DONE are skipped.
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* curl = message->easy_handle;
    const CURLcode code = message->data.result;
    auto found = active_.find(curl);
    // A handle missing from active_ is skipped.
    if (found == active_.end()) continue;
    // The result is built before the handle is removed and its transfer erased, because resultOf
    // reads the handle's info and error buffer.
    TransferResult result = resultOf(*found->second, code);
    curl_multi_remove_handle(multi_, curl);
    active_.erase(found);
    // Called after the erase, so the handler runs once the transfer is already gone.
    onResult_(std::move(result));
  }
}

void CurlTransferBackend::removeAll() {
  // Each handle leaves the multi before the map releases its transfer, and no result is reported
  // for any of them.
  for (auto& [curl, transfer] : active_) curl_multi_remove_handle(multi_, curl);
  active_.clear();
}

// The libcurl build's factory, through which TransferThread gets its back-end.
std::unique_ptr<TransferThread::Backend> makeTransferBackend(
    HttpContext& context, std::shared_ptr<PartStore> store,
    TransferThread::ResultHandler onResult) {
  return std::make_unique<CurlTransferBackend>(context, std::move(store), std::move(onResult));
}

}  // namespace kvr
