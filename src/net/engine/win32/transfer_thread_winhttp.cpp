// The transfer thread over the system's HTTP service (WinHTTP): every request runs synchronously
// on a worker thread of its own, so parts move in parallel. A part that moves no byte for its
// stall time fails with a time-out. Cancelling closes the requests' handles and returns at once:
// from then on a cancelled request stores no byte and reports nothing, and its worker, should
// the service leave it blocked, ends on its own later.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/base64.h"
#include "net/engine/part_store.h"
#include "net/engine/reply_receiver.h"
#include "net/engine/transfer_thread.h"
#include "net/http/http_context.h"
#include "net/http/http_request.h"
#include "net/http/socket_errors.h"
#include "net/http/win32/winhttp_support.h"
#include "platform/machine.h"

namespace kvr {
namespace {

constexpr DWORD kReadBufferSize = 256 * 1024;

DWORD millisecondsOf(std::chrono::seconds time) {
  const std::int64_t seconds = std::clamp<std::int64_t>(time.count(), 1, 24 * 3600);
  return static_cast<DWORD>(seconds * 1000);
}

DWORD authSchemeOf(ProxyAuthKind kind) {
  switch (kind) {
    case ProxyAuthKind::Ntlm:
      return WINHTTP_AUTH_SCHEME_NTLM;
    case ProxyAuthKind::Digest:
      return WINHTTP_AUTH_SCHEME_DIGEST;
    case ProxyAuthKind::Basic:
    case ProxyAuthKind::None:
      break;
  }
  return WINHTTP_AUTH_SCHEME_BASIC;
}

// One request on its worker thread, with what it needs of the engine's context taken at its
// start. Its handles are closed under the shared lock, by the worker when it is done or by a
// cancel while it runs.
struct Worker {
  HINTERNET session = nullptr;
  HINTERNET request = nullptr;
  bool cancelled = false;
  long maxRedirects = 0;
  std::string acceptLanguage;
};

// What the backend and its workers share. A worker holds it too, so that one whose blocking call
// outlives a cancel (the service does not always end a call when its handle is closed) finishes
// harmlessly after the engine is gone: it stores nothing and reports nothing once cancelled.
struct WorkerShared {
  std::mutex mutex;  // the workers, their handles, the stores and the delivery of results
  std::shared_ptr<PartStore> store;
  TransferThread::ResultHandler onResult;
  std::list<std::shared_ptr<Worker>> workers;
};

void closeHandles(Worker& worker) {
  // The request first: closing it ends a call blocked on it, where the service allows.
  if (worker.request) ::WinHttpCloseHandle(worker.request);
  if (worker.session) ::WinHttpCloseHandle(worker.session);
  worker.request = nullptr;
  worker.session = nullptr;
}

TransferResult exchange(WorkerShared& shared, Worker& worker, ReplyReceiver& receiver);

void runWorker(const std::shared_ptr<WorkerShared>& shared, const std::shared_ptr<Worker>& worker,
               TransferRequest request) {
  ReplyReceiver receiver(std::move(request), *shared->store);
  TransferResult result;
  try {
    result = exchange(*shared, *worker, receiver);
  } catch (...) {
    result = receiver.fail(0, "the exchange failed");
  }
  std::lock_guard lock(shared->mutex);
  closeHandles(*worker);
  if (!worker->cancelled) shared->onResult(std::move(result));
  shared->workers.remove(worker);
}

}  // namespace

class WinHttpTransferBackend final : public TransferThread::Backend {
 public:
  WinHttpTransferBackend(HttpContext& context, std::shared_ptr<PartStore> store,
                         TransferThread::ResultHandler onResult)
      : context_(context), shared_(std::make_shared<WorkerShared>()) {
    shared_->store = std::move(store);
    shared_->onResult = std::move(onResult);
  }
  // Cancels every request; a worker still blocked ends on its own, without effect.
  ~WinHttpTransferBackend() override { cancelAll(); }
  WinHttpTransferBackend(const WinHttpTransferBackend&) = delete;
  WinHttpTransferBackend& operator=(const WinHttpTransferBackend&) = delete;

  void add(TransferRequest request) override {
    auto worker = std::make_shared<Worker>();
    worker->maxRedirects = context_.settings().maxRedirects;
    worker->acceptLanguage = headerValue(AcceptLanguageOf(context_.machine().userLocaleName()));
    std::lock_guard lock(shared_->mutex);
    shared_->workers.push_back(worker);
    try {
      std::thread([shared = shared_, worker, request]() mutable {
        runWorker(shared, worker, std::move(request));
      }).detach();
    } catch (const std::system_error&) {
      shared_->workers.remove(worker);
      TransferResult result;
      result.id = request.id;
      result.part = request.part;
      result.errorText = "cannot start a worker thread";
      shared_->onResult(std::move(result));
    }
  }

  void cancelAll() override {
    std::lock_guard lock(shared_->mutex);
    for (auto& worker : shared_->workers) {
      worker->cancelled = true;
      closeHandles(*worker);
    }
    shared_->workers.clear();
  }

 private:
  HttpContext& context_;
  std::shared_ptr<WorkerShared> shared_;
};

namespace {

// Keeps handle in slot unless the worker was cancelled meanwhile (then closes it at once).
bool keep(WorkerShared& shared, Worker& worker, HINTERNET& slot, HINTERNET handle) {
  std::lock_guard lock(shared.mutex);
  if (worker.cancelled) {
    if (handle) ::WinHttpCloseHandle(handle);
    return false;
  }
  slot = handle;
  return true;
}

// Where a redirect's Location leads from base: an absolute address as it is, a path from the
// root on base's scheme and host, anything else beside base's last path segment.
std::string resolveLocation(const std::string& base, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  const std::size_t scheme = base.find("://");
  if (scheme == std::string::npos) return location;
  const std::size_t pathStart = base.find('/', scheme + 3);
  const std::string origin = base.substr(0, pathStart);
  if (location.rfind("//", 0) == 0) return base.substr(0, scheme + 1) + location;
  if (location.rfind("/", 0) == 0) return origin + location;
  std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
  path = path.substr(0, path.find_first_of("?#"));
  return origin + path.substr(0, path.rfind('/') + 1) + location;
}

// The redirects the service follows on its own: the last Location, and the address it leads to.
struct Redirects {
  std::string location;
  std::string url;
};

void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD) {
  if (status != WINHTTP_CALLBACK_STATUS_REDIRECT || context == 0 || info == nullptr) return;
  auto& redirects = *reinterpret_cast<Redirects*>(context);
  // The new address (as the server wrote it, on some systems), NUL-terminated.
  redirects.location = utf8Of(static_cast<const wchar_t*>(info));
  redirects.url = resolveLocation(redirects.url, redirects.location);
}

TransferResult exchange(WorkerShared& shared, Worker& worker, ReplyReceiver& receiver) {
  const TransferRequest& request = receiver.request();
  const TransferConnection& connection = request.connection;
  const auto failed = [&receiver](DWORD error) {
    return receiver.fail(errorNumberOf(error), messageOf(error));
  };
  const auto cancelled = [&receiver] { return receiver.fail(kWsaConnAborted, "cancelled"); };

  // Only http and https.
  HttpAddress address;
  if (const DWORD error = crackHttpAddress(request.url, address); error != 0) return failed(error);

  // No proxy unless the engine's settings name one: neither the system's setting nor the
  // environment's applies.
  std::wstring proxy;
  if (!connection.proxy.empty()) {
    const bool noPort = connection.proxyPort.empty() || connection.proxyPort == "0";
    proxy = wideOf(connection.proxy + ":" + (noPort ? std::string("80") : connection.proxyPort));
  }
  const std::wstring agent = wideOf(kUserAgent);
  HINTERNET session = ::WinHttpOpen(
      agent.c_str(), proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
      proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxy.c_str(), WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return failed(::GetLastError());
  if (!keep(shared, worker, worker.session, session)) return cancelled();

  // A connection that moves no byte for the stall time fails, so that its part can start again.
  const DWORD connect = millisecondsOf(connection.connectTimeout);
  const DWORD stall = millisecondsOf(connection.lowSpeedTime);
  if (!::WinHttpSetTimeouts(session, static_cast<int>(connect), static_cast<int>(connect),
                            static_cast<int>(stall), static_cast<int>(stall))) {
    return failed(::GetLastError());
  }
  InternetHandle server(::WinHttpConnect(session, address.host.c_str(), address.port, 0));
  if (!server) return failed(::GetLastError());

  HINTERNET handle = ::WinHttpOpenRequest(
      server.get(), L"GET", address.target.c_str(), connection.http11 ? L"HTTP/1.1" : L"HTTP/1.0",
      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, address.secure ? WINHTTP_FLAG_SECURE : 0);
  if (!handle) return failed(::GetLastError());
  if (!keep(shared, worker, worker.request, handle)) return cancelled();

  const bool proxyLogon =
      !proxy.empty() && (!connection.proxyUsername.empty() || !connection.proxyPassword.empty());
  DWORD disabled = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_KEEP_ALIVE;
  if (!proxyLogon) disabled |= WINHTTP_DISABLE_AUTHENTICATION;
  const long maxRedirects = worker.maxRedirects;
  if (maxRedirects <= 0) disabled |= WINHTTP_DISABLE_REDIRECTS;
  if (!::WinHttpSetOption(handle, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof(disabled))) {
    return failed(::GetLastError());
  }
  if (maxRedirects > 0) {
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS;
    DWORD bound = static_cast<DWORD>(std::min<long>(maxRedirects, 1000));
    if (!::WinHttpSetOption(handle, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy)) ||
        !::WinHttpSetOption(handle, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &bound,
                            sizeof(bound))) {
      return failed(::GetLastError());
    }
  }
  // Basic goes with the first request, as the other systems' client sends it; the schemes
  // that need a challenge are left to the service.
  const bool basicLogon = proxyLogon && (connection.proxyAuth == ProxyAuthKind::Basic ||
                                         connection.proxyAuth == ProxyAuthKind::None);
  if (proxyLogon && !basicLogon) {
    const std::wstring user = wideOf(connection.proxyUsername);
    const std::wstring password = wideOf(connection.proxyPassword);
    if (!::WinHttpSetCredentials(handle, WINHTTP_AUTH_TARGET_PROXY,
                                 authSchemeOf(connection.proxyAuth), user.c_str(), password.c_str(),
                                 nullptr)) {
      return failed(::GetLastError());
    }
  }
  Redirects redirects{{}, request.url};
  ::WinHttpSetStatusCallback(handle, onStatus, WINHTTP_CALLBACK_FLAG_REDIRECT, 0);
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&redirects);
  ::WinHttpSetOption(handle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context));

  // Exactly the engine's headers: the service adds Host and User-Agent, nothing else.
  std::string headers = std::string("Accept: ") + kDefaultAccept + "\r\n";
  if (!worker.acceptLanguage.empty()) {
    headers += "Accept-Language: " + worker.acceptLanguage + "\r\n";
  }
  if (basicLogon) {
    headers +=
        "Proxy-Authorization: Basic " +
        EncodeBase64(headerValue(connection.proxyUsername + ":" + connection.proxyPassword)) +
        "\r\n";
  }
  if (request.sendRange) {
    headers += "Range: bytes=" + std::to_string(request.shape.from) + "-" +
               std::to_string(request.shape.to) + "\r\n";
  }
  const std::wstring headerText = wideOf(headers);
  if (!::WinHttpAddRequestHeaders(handle, headerText.c_str(), static_cast<DWORD>(headerText.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
    return failed(::GetLastError());
  }

  const auto withUrl = [&](TransferResult result) {
    if (result.location.empty()) result.location = redirects.location;
    DWORD size = 0;
    ::WinHttpQueryOption(handle, WINHTTP_OPTION_URL, nullptr, &size);
    if (size > 0 && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      std::wstring effective(size / sizeof(wchar_t) + 1, L'\0');
      if (::WinHttpQueryOption(handle, WINHTTP_OPTION_URL, effective.data(), &size)) {
        effective.resize(size / sizeof(wchar_t));
        while (!effective.empty() && effective.back() == L'\0') effective.pop_back();
        result.effectiveUrl = utf8Of(effective);
      }
    }
    if (result.effectiveUrl.empty()) result.effectiveUrl = redirects.url;
    return result;
  };

  if (!::WinHttpSendRequest(handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                            0) ||
      !::WinHttpReceiveResponse(handle, nullptr)) {
    return failed(::GetLastError());
  }
  // The final reply's headers, status line first, one per line.
  const std::string raw = utf8Of(queryHeaderText(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF));
  for (std::size_t at = 0; at < raw.size();) {
    std::size_t end = raw.find('\n', at);
    if (end == std::string::npos) end = raw.size();
    receiver.headerLine(std::string_view(raw).substr(at, end - at));
    at = end + 1;
  }
  if (receiver.status() == 0) receiver.startReply(statusOf(handle), {});

  // The probe wants the headers only.
  if (request.part < 0) return withUrl(receiver.finish(kWsaConnReset));

  std::string buffer(kReadBufferSize, '\0');
  for (;;) {
    DWORD read = 0;
    if (!::WinHttpReadData(handle, buffer.data(), kReadBufferSize, &read)) {
      return withUrl(failed(::GetLastError()));
    }
    // The service may report a connection that ended early as the end of the body; the
    // receiver counts a body shorter than it announced as a reset.
    if (read == 0) return withUrl(receiver.finish(kWsaConnReset));
    // Nothing reaches the file once the request is cancelled.
    std::lock_guard lock(shared.mutex);
    if (worker.cancelled) return cancelled();
    if (!receiver.body(std::string_view(buffer.data(), read))) {
      return withUrl(receiver.finish(kWsaConnReset));
    }
  }
}

}  // namespace

std::unique_ptr<TransferThread::Backend> makeTransferBackend(
    HttpContext& context, std::shared_ptr<PartStore> store,
    TransferThread::ResultHandler onResult) {
  return std::make_unique<WinHttpTransferBackend>(context, std::move(store), std::move(onResult));
}

}  // namespace kvr
