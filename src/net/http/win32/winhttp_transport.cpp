// The request layer's exchange over the system's HTTP service (WinHTTP), synchronous on the
// calling thread: no proxy unless one is asked for, HTTP/1.0 with no headers of the service's
// own beyond Host, User-Agent and a POST's Content-Length, redirects bounded, certificates
// checked against the system's store, the whole exchange within its time-out.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/http/http_context.h"
#include "net/http/http_transport.h"
#include "net/http/win32/winhttp_support.h"

namespace kvr {
namespace {

using Clock = std::chrono::steady_clock;

// The Content-Length the reply announces, when it announces a plain decimal number.
bool announcedLength(HINTERNET request, std::uint64_t& length) {
  const std::wstring text = queryHeaderText(request, WINHTTP_QUERY_CONTENT_LENGTH);
  if (text.empty() || text.size() > 19) return false;
  length = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    length = length * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  return true;
}

class Exchange {
 public:
  Exchange(const TransportExchange& exchange, std::string& received)
      : exchange_(exchange), received_(received), deadline_(Clock::now() + exchange.timeout) {}

  TransportResult run() {
    if (!perform()) {
      result_.complete = false;
      if (result_.error.empty()) {
        result_.error = messageOf(error_);
        result_.socketError = errorNumberOf(error_);
      }
    }
    return result_;
  }

 private:
  bool fail(DWORD error) {
    error_ = error;
    return false;
  }
  bool failWithLastError() { return fail(::GetLastError()); }

  // What is left of the exchange's time, for the next blocking step; false when nothing is.
  bool boundNextStep(HINTERNET handle) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    if (left <= 0) return fail(ERROR_WINHTTP_TIMEOUT);
    const int ms = static_cast<int>(std::min<std::int64_t>(left, 0x7fffffff));
    if (!::WinHttpSetTimeouts(handle, ms, ms, ms, ms)) return failWithLastError();
    return true;
  }

  bool setOption(HINTERNET handle, DWORD option, DWORD value) {
    if (!::WinHttpSetOption(handle, option, &value, sizeof(value))) return failWithLastError();
    return true;
  }

  bool perform() {
    // Only http and https, in any letter case.
    std::string scheme = exchange_.url.substr(0, exchange_.url.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") return fail(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    HttpAddress address;
    if (const DWORD error = crackHttpAddress(exchange_.url, address); error != 0) {
      return fail(error);
    }

    // No proxy at all unless the caller names one: neither the system's setting nor the
    // environment's applies.
    const std::wstring agent = wideOf(exchange_.userAgent);
    std::wstring proxy;
    if (!exchange_.proxyHost.empty()) {
      const bool noPort = exchange_.proxyPort.empty() || exchange_.proxyPort == "0";
      proxy =
          wideOf(exchange_.proxyHost + ":" + (noPort ? std::string("80") : exchange_.proxyPort));
    }
    InternetHandle session(::WinHttpOpen(
        agent.c_str(),
        proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
        proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxy.c_str(), WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return failWithLastError();
    if (!boundNextStep(session.get())) return false;

    InternetHandle connection(
        ::WinHttpConnect(session.get(), address.host.c_str(), address.port, 0));
    if (!connection) return failWithLastError();

    const bool post = exchange_.method == "POST";
    InternetHandle request(::WinHttpOpenRequest(connection.get(), post ? L"POST" : L"GET",
                                                address.target.c_str(), L"HTTP/1.0",
                                                WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                address.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return failWithLastError();

    // One exchange per client: nothing kept alive, no cookies or logons of the service's own.
    DWORD disabled =
        WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_KEEP_ALIVE | WINHTTP_DISABLE_AUTHENTICATION;
    if (exchange_.maxRedirects <= 0) disabled |= WINHTTP_DISABLE_REDIRECTS;
    if (!setOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, disabled)) return false;
    if (exchange_.maxRedirects > 0) {
      // Between http and https either way, as the other systems' client does, but no further
      // than the bound.
      if (!setOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY,
                     WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS) ||
          !setOption(request.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS,
                     static_cast<DWORD>(std::min<long>(exchange_.maxRedirects, 1000)))) {
        return false;
      }
    }

    for (const auto& [name, value] : exchange_.headers) {
      const std::wstring line = wideOf(name + ": " + value);
      if (!::WinHttpAddRequestHeaders(request.get(), line.c_str(), static_cast<DWORD>(line.size()),
                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
        return failWithLastError();
      }
    }

    if (exchange_.body.size() > 0xffffffffu) return fail(ERROR_INVALID_PARAMETER);
    const DWORD bodySize = post ? static_cast<DWORD>(exchange_.body.size()) : 0;
    if (!boundNextStep(request.get())) return false;
    if (!::WinHttpSendRequest(
            request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
            bodySize > 0 ? const_cast<char*>(exchange_.body.data()) : WINHTTP_NO_REQUEST_DATA,
            bodySize, bodySize, 0)) {
      return failWithLastError();
    }
    if (!boundNextStep(request.get())) return false;
    if (!::WinHttpReceiveResponse(request.get(), nullptr)) {
      const DWORD error = ::GetLastError();
      result_.status = statusOf(request.get());
      return fail(error);
    }
    result_.status = statusOf(request.get());

    // A reply that announces more than the bound is refused before its body is read.
    std::uint64_t length = 0;
    const bool announced = announcedLength(request.get(), length);
    if (announced && length > exchange_.maxReplyBytes) return overLimit();
    std::string buffer(64 * 1024, '\0');
    std::size_t taken = 0;
    for (;;) {
      if (!boundNextStep(request.get())) return false;
      // One byte beyond the bound is enough to know that the reply is too long.
      const std::size_t left = exchange_.maxReplyBytes - taken;  // taken never passes the bound
      const std::size_t room = left < buffer.size() ? left + 1 : buffer.size();
      DWORD read = 0;
      if (!::WinHttpReadData(request.get(), buffer.data(), static_cast<DWORD>(room), &read)) {
        return failWithLastError();
      }
      if (read == 0) {
        // The service may report a connection that ended early as the end of the body: a reply
        // shorter than it announced was cut, however quietly.
        if (announced && taken < length) return fail(ERROR_WINHTTP_CONNECTION_ERROR);
        break;
      }
      if (taken + read > exchange_.maxReplyBytes) return overLimit();
      received_.append(buffer.data(), read);
      taken += read;
    }
    result_.complete = true;
    return true;
  }

  bool overLimit() {
    result_.overLimit = true;
    result_.error = "reply larger than " + std::to_string(exchange_.maxReplyBytes) + " bytes";
    result_.socketError = static_cast<int>(ERROR_FILE_TOO_LARGE);
    return false;
  }

  const TransportExchange& exchange_;
  std::string& received_;
  const Clock::time_point deadline_;
  TransportResult result_;
  DWORD error_ = 0;
};

}  // namespace

TransportResult runHttpExchange(HttpContext&, const TransportExchange& exchange,
                                std::string& received) {
  try {
    return Exchange(exchange, received).run();
  } catch (...) {
    TransportResult result;
    result.error = "the exchange failed";
    return result;
  }
}

}  // namespace kvr
