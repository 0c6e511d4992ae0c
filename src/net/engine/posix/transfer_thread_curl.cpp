// The transfer thread over libcurl.
#include <curl/curl.h>

#include <charconv>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "base/text.h"
#include "net/engine/part_store.h"
#include "net/engine/posix/curl_transfer_handle.h"
#include "net/engine/transfer_thread.h"

namespace kvr {

// One running request and what its reply has shown so far.
struct ActiveTransfer {
  TransferRequest request;
  PartStore* store = nullptr;
  CurlEasy easy;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // Headers of the reply being received; a new status line starts them afresh (redirects,
  // interim replies).
  std::string reason;
  std::optional<std::string> contentRange;
  std::int64_t contentLength = -1;
  std::string acceptRanges;
  ResourceValidators validators;
  std::string location;

  bool judged = false;
  ReplyVerdict verdict = ReplyVerdict::kReject;
  std::optional<TransferOutcome> stoppedWith;  // set when we ended the exchange ourselves
  std::int64_t received = 0;                   // body bytes of this reply stored
  std::string writeError;

  int status() const {
    long code = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &code);
    return static_cast<int>(code);
  }
};

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);

std::int64_t headerNumber(std::string_view text) {
  text = trimControlView(text);
  std::int64_t value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return -1;
  return value;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<ActiveTransfer*>(user);
  const std::size_t bytes = size * count;
  const std::string_view line = trimControlView(std::string_view(data, bytes));
  if (line.rfind("HTTP/", 0) == 0) {
    transfer->reason.clear();
    transfer->contentRange.reset();
    transfer->contentLength = -1;
    transfer->acceptRanges.clear();
    transfer->validators = {};
    // "HTTP/1.1 206 Partial Content": the reason follows the second blank.
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second != std::string_view::npos) transfer->reason = std::string(line.substr(second + 1));
    return bytes;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return bytes;
  const std::string_view name = trimControlView(line.substr(0, colon));
  const std::string_view value = trimControlView(line.substr(colon + 1));
  if (equalsIgnoreCase(name, "Content-Range")) {
    transfer->contentRange = std::string(value);
  } else if (equalsIgnoreCase(name, "Content-Length")) {
    transfer->contentLength = headerNumber(value);
  } else if (equalsIgnoreCase(name, "Accept-Ranges")) {
    transfer->acceptRanges = std::string(value);
  } else if (equalsIgnoreCase(name, "ETag")) {
    if (IsKeepableValidator(value)) transfer->validators.etag = std::string(value);
  } else if (equalsIgnoreCase(name, "Last-Modified")) {
    if (IsKeepableValidator(value)) transfer->validators.lastModified = std::string(value);
  } else if (equalsIgnoreCase(name, "Location")) {
    transfer->location = std::string(value);
  }
  return bytes;
}

void judge(ActiveTransfer& transfer) {
  if (transfer.judged) return;
  transfer.judged = true;
  if (transfer.request.part < 0) return;
  PartReplyHeaders reply;
  reply.status = transfer.status();
  if (transfer.contentRange) reply.contentRange = *transfer.contentRange;
  reply.contentLength = transfer.contentLength;
  reply.validators = transfer.validators;
  transfer.verdict = JudgePartReply(transfer.request.shape, reply);
}

// Ends the exchange with outcome: libcurl stops when the write callback takes fewer bytes than
// it was given.
size_t stop(ActiveTransfer& transfer, TransferOutcome outcome) {
  transfer.stoppedWith = outcome;
  return 0;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<ActiveTransfer*>(user);
  const std::size_t bytes = size * count;
  if (transfer->stoppedWith) return 0;
  judge(*transfer);
  // The probe wants the headers only.
  if (transfer->request.part < 0) return stop(*transfer, TransferOutcome::kCompleted);

  std::int64_t offset = transfer->request.shape.from + transfer->received;
  switch (transfer->verdict) {
    case ReplyVerdict::kReject:
      return stop(*transfer, TransferOutcome::kRejected);
    case ReplyVerdict::kRangesIgnored:
      return stop(*transfer, TransferOutcome::kRangesIgnored);
    case ReplyVerdict::kChanged:
      return stop(*transfer, TransferOutcome::kChanged);
    case ReplyVerdict::kStoreFromStart:
      if (transfer->received == 0 &&
          !transfer->store->restartPart(transfer->request.part, transfer->request.id)) {
        return stop(*transfer, TransferOutcome::kRefused);
      }
      offset = transfer->received;
      break;
    case ReplyVerdict::kStore:
      break;
  }

  std::size_t stored = 0;
  std::error_code error;
  const PartStore::WriteResult result =
      transfer->store->write(transfer->request.part, transfer->request.id, offset,
                             std::string_view(data, bytes), stored, error);
  transfer->received += static_cast<std::int64_t>(stored);
  switch (result) {
    case PartStore::WriteResult::kStored:
      return bytes;
    case PartStore::WriteResult::kPartFull:
      return stop(*transfer, TransferOutcome::kCompleted);
    case PartStore::WriteResult::kRefused:
      return stop(*transfer, TransferOutcome::kRefused);
    case PartStore::WriteResult::kNoFile:
      return stop(*transfer, TransferOutcome::kNoFile);
    case PartStore::WriteResult::kFailed:
      transfer->writeError = error.message();
      return stop(*transfer, TransferOutcome::kWriteFailed);
  }
  return 0;
}

TransferResult resultOf(ActiveTransfer& transfer, CURLcode code) {
  TransferResult result;
  result.id = transfer.request.id;
  result.part = transfer.request.part;
  result.status = transfer.status();
  result.reason = transfer.reason;
  result.contentLength = transfer.contentLength;
  result.acceptRanges = transfer.acceptRanges;
  result.validators = transfer.validators;
  result.location = transfer.location;
  result.stored = transfer.received;
  char* effective = nullptr;
  curl_easy_getinfo(transfer.easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
  if (effective != nullptr) result.effectiveUrl = effective;

  if (transfer.stoppedWith) {
    result.outcome = *transfer.stoppedWith;
    result.errorText = transfer.writeError;
    return result;
  }
  if (code == CURLE_OK) {
    // A reply without a body is judged now.
    judge(transfer);
    result.outcome = TransferOutcome::kCompleted;
    if (transfer.request.part < 0) return result;
    switch (transfer.verdict) {
      case ReplyVerdict::kReject:
        result.outcome = TransferOutcome::kRejected;
        break;
      case ReplyVerdict::kRangesIgnored:
        result.outcome = TransferOutcome::kRangesIgnored;
        break;
      case ReplyVerdict::kChanged:
        result.outcome = TransferOutcome::kChanged;
        break;
      case ReplyVerdict::kStore:
      case ReplyVerdict::kStoreFromStart:
        // Every byte of the body was stored; a body that ended before its own announced length
        // is a broken exchange, never a complete one.
        if (transfer.contentLength >= 0 && transfer.received < transfer.contentLength) {
          result.outcome = TransferOutcome::kFailed;
          result.errorCode = SocketErrorOf(CURLE_PARTIAL_FILE, 0);
          result.errorText = "the reply ended after " + std::to_string(transfer.received) +
                             " of its " + std::to_string(transfer.contentLength) + " bytes";
        }
        break;
    }
    return result;
  }
  long osErrno = 0;
  curl_easy_getinfo(transfer.easy.get(), CURLINFO_OS_ERRNO, &osErrno);
  result.outcome = TransferOutcome::kFailed;
  result.errorCode = SocketErrorOf(code, osErrno);
  result.errorText = transfer.errorBuffer[0] ? transfer.errorBuffer : curl_easy_strerror(code);
  return result;
}

}  // namespace

// The thread of a libcurl multi handle, polled in a loop; commands come through a small locked
// queue and wake the poll at once.
class TransferThread::Backend {
 public:
  Backend(HttpContext& context, std::shared_ptr<PartStore> store,
          TransferThread::ResultHandler onResult);
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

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
  TransferThread::ResultHandler onResult_;
  CURLM* multi_ = nullptr;

  std::mutex queueMutex_;
  std::vector<Command> queue_;
  bool stopping_ = false;

  // Transfer thread only.
  std::map<CURL*, std::unique_ptr<ActiveTransfer>> active_;
  std::thread thread_;
};

TransferThread::Backend::Backend(HttpContext& context, std::shared_ptr<PartStore> store,
                                 ResultHandler onResult)
    : context_(context), store_(std::move(store)), onResult_(std::move(onResult)) {
  CurlEasy warmUp;  // initialises libcurl once per process before the multi handle exists
  multi_ = curl_multi_init();
  thread_ = std::thread([this] { run(); });
}

TransferThread::Backend::~Backend() {
  {
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
  }
  if (multi_ != nullptr) curl_multi_wakeup(multi_);
  if (thread_.joinable()) thread_.join();
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
}

void TransferThread::Backend::push(Command command) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(command));
  }
  if (multi_ != nullptr) curl_multi_wakeup(multi_);
}

void TransferThread::Backend::add(TransferRequest request) {
  push(std::move(request));
}

void TransferThread::Backend::cancelAll() {
  push(CancelAll{});
}

void TransferThread::Backend::run() {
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

void TransferThread::Backend::takeCommands() {
  std::vector<Command> commands;
  {
    std::lock_guard lock(queueMutex_);
    commands.swap(queue_);
  }
  for (Command& command : commands) {
    if (std::holds_alternative<CancelAll>(command)) {
      removeAll();
    } else {
      start(std::move(std::get<TransferRequest>(command)));
    }
  }
}

void TransferThread::Backend::start(TransferRequest request) {
  auto transfer = std::make_unique<ActiveTransfer>();
  transfer->request = std::move(request);
  transfer->store = store_.get();
  if (!transfer->easy) {
    TransferResult result;
    result.id = transfer->request.id;
    result.part = transfer->request.part;
    result.errorCode = SocketErrorOf(CURLE_OUT_OF_MEMORY, 0);
    result.errorText = "cannot create an HTTP client";
    onResult_(std::move(result));
    return;
  }
  CURL* curl = transfer->easy.get();
  SetUpTransferHandle(transfer->easy, context_, transfer->request);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, transfer.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, transfer.get());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
  curl_easy_setopt(curl, CURLOPT_PRIVATE, transfer.get());
  if (curl_multi_add_handle(multi_, curl) != CURLM_OK) {
    TransferResult result;
    result.id = transfer->request.id;
    result.part = transfer->request.part;
    result.errorCode = SocketErrorOf(CURLE_FAILED_INIT, 0);
    result.errorText = "cannot start the request";
    onResult_(std::move(result));
    return;
  }
  active_[curl] = std::move(transfer);
}

void TransferThread::Backend::finishDone() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* curl = message->easy_handle;
    const CURLcode code = message->data.result;
    auto found = active_.find(curl);
    if (found == active_.end()) continue;
    TransferResult result = resultOf(*found->second, code);
    curl_multi_remove_handle(multi_, curl);
    active_.erase(found);
    onResult_(std::move(result));
  }
}

void TransferThread::Backend::removeAll() {
  for (auto& [curl, transfer] : active_) curl_multi_remove_handle(multi_, curl);
  active_.clear();
}

TransferThread::TransferThread(HttpContext& context, std::shared_ptr<PartStore> store,
                               ResultHandler onResult)
    : backend_(std::make_unique<Backend>(context, std::move(store), std::move(onResult))) {}

TransferThread::~TransferThread() = default;

void TransferThread::add(TransferRequest request) {
  backend_->add(std::move(request));
}

void TransferThread::cancelAll() {
  backend_->cancelAll();
}

}  // namespace kvr
