// What the request layer needs from the system's HTTP client: one exchange that sends exactly
// the headers it is given. Each system has its own client behind this face (posix/: libcurl,
// win32/: the system's HTTP service); the request layer decides what is sent, the client only
// carries it.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvr {

class HttpContext;

struct TransportExchange {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;             // http or https; any other scheme fails
  std::string userAgent;
  // Sent in this order, and besides them only what HTTP/1.0 itself needs: the request line,
  // Host, User-Agent, and a POST's Content-Length. Values hold no line breaks.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string_view body;                 // POST only
  std::chrono::milliseconds timeout{1};  // bounds the whole exchange
  std::size_t maxReplyBytes = 0;         // a longer body ends the exchange as a failure
  long maxRedirects = 0;                 // 0: a redirect is the reply
  // Through this HTTP proxy (port "" or "0": 80); empty host: always direct, whatever the
  // system or the environment says.
  std::string proxyHost;
  std::string proxyPort;
};

struct TransportResult {
  int status = 0;          // HTTP status of the last reply; 0 when none arrived
  bool complete = false;   // the body arrived whole
  bool overLimit = false;  // stopped at maxReplyBytes
  int socketError = 0;     // the Windows error number of a failure (socket_errors.h), else 0
  std::string error;       // the client's words for a failure
};

// Runs one exchange on the calling thread; the body received (even of an error reply, even cut
// short) is appended to received. Never throws.
TransportResult runHttpExchange(HttpContext& context, const TransportExchange& exchange,
                                std::string& received);

}  // namespace kvr
