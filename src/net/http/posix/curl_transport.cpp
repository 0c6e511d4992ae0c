// The request layer's exchange over libcurl.
#include <algorithm>
#include <cstdint>

#include "net/http/connection_setup.h"
#include "net/http/curl_easy.h"
#include "net/http/http_context.h"
#include "net/http/http_transport.h"

namespace kvr {
namespace {

// State shared with receive through CURLOPT_WRITEDATA: the caller's string, the byte limit and the
// running count.
struct Receiver {
  std::string* out;
  std::size_t limit;
  std::size_t received = 0;
  bool overLimit = false;
};

size_t receive(char* data, size_t size, size_t count, void* user) {
  auto* receiver = static_cast<Receiver*>(user);
  const std::size_t bytes = size * count;
  // A chunk that would pass the limit is dropped whole, so received never exceeds limit. With
  // limit 100 and 90 already received, a 20-byte chunk stops the exchange.
  if (receiver->received + bytes > receiver->limit) {
    receiver->overLimit = true;
    return 0;  // makes libcurl stop with a write error
  }
  receiver->out->append(data, bytes);
  receiver->received += bytes;
  return bytes;
}

}  // namespace

TransportResult runHttpExchange(HttpContext& context, const TransportExchange& exchange,
                                std::string& received) {
  TransportResult result;
  CurlEasy easy;
  // When no handle can be made, the result has status 0, is incomplete, and has socketError 0.
  if (!easy) {
    result.error = "cannot create an HTTP client";
    return result;
  }
  CURL* curl = easy.get();
  applyConnectionSettings(easy, context.machine(), context.tlsTrust(), exchange.maxRedirects);
  if (!exchange.proxyHost.empty()) {
    applyHttpProxy(easy, exchange.proxyHost, exchange.proxyPort);
  }

  curl_easy_setopt(curl, CURLOPT_URL, exchange.url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, exchange.userAgent.c_str());
  // The whole exchange and the connect phase get the same bound of at least 1 ms; a
  // CURLOPT_TIMEOUT_MS of 0 would mean no time-out at all.
  const long timeoutMs = static_cast<long>(std::max<std::int64_t>(1, exchange.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);

  curl_slist* headers = nullptr;
  const auto add = [&headers](const std::string& line) {
    // A failed append keeps the list built so far, so a header may go missing but the list itself
    // is never lost.
    if (curl_slist* grown = curl_slist_append(headers, line.c_str())) headers = grown;
  };
  for (const auto& [name, value] : exchange.headers) add(name + ": " + value);
  // An empty "Expect:" removes the header libcurl would otherwise add to a POST.
  add("Expect:");  // no 100-continue handshake
  if (exchange.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // Never a null pointer: libcurl would then read the body from standard input.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, exchange.body.empty() ? "" : exchange.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(exchange.body.size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  // keep hands the list to CurlEasy, which frees it in its destructor after cleaning up the
  // handle.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.keep(headers));

  Receiver receiver{&received, exchange.maxReplyBytes};
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver);
  // Adds libcurl's own size check, which is reported as CURLE_FILESIZE_EXCEEDED and also counts as
  // over the limit.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(exchange.maxReplyBytes));
  // Filled by libcurl on failure; when it stays empty, the generic text for the code is used
  // instead.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);

  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  long osErrno = 0;
  curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
  result.status = static_cast<int>(status);
  // status keeps the last reply's code even when the transfer failed, for example when a body is
  // cut off after its header.
  result.complete = code == CURLE_OK;
  if (!result.complete) {
    result.overLimit = receiver.overLimit || code == CURLE_FILESIZE_EXCEEDED;
    result.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    result.socketError = SocketErrorOf(code, osErrno);
  }
  return result;
}

}  // namespace kvr
