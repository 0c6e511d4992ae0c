// The socket errors of POSIX systems by their Windows numbers.
#include <cctype>
#include <cerrno>
#include <string>

#include <curl/curl.h>

#include "net/http/curl_easy.h"
#include "net/http/socket_errors.h"

namespace kvr {

// Both ECONNRESET and EPIPE count as a reset. Any other errno, including 0, gives 0, so
// SocketErrorOf falls back to its code-based mapping.
int socketErrorOfOsError(long osError) {
  switch (osError) {
    case ECONNRESET:
    case EPIPE:
      return kWsaConnReset;
    case ETIMEDOUT:
      return kWsaTimedOut;
    case ECONNREFUSED:
      return kWsaConnRefused;
    case ENETUNREACH:
      return kWsaNetUnreachable;
    case EHOSTUNREACH:
      return kWsaHostUnreachable;
    case ECONNABORTED:
      return kWsaConnAborted;
    default:
      return 0;
  }
}

std::string clientErrorText(int code) {
  // Only numbers strictly between kClientErrorBase and kClientErrorBase plus CURL_LAST count as
  // client codes. The base itself, which matches CURLE_OK, is excluded, and any other number
  // yields an empty string.
  if (code > kClientErrorBase && code < kClientErrorBase + CURL_LAST) {
    switch (static_cast<CURLcode>(code - kClientErrorBase)) {
      case CURLE_UNSUPPORTED_PROTOCOL:
        return "unsupported protocol, or not an HTTP reply";
      case CURLE_URL_MALFORMAT:
        return "malformed URL";
      case CURLE_COULDNT_RESOLVE_PROXY:
        return "proxy host name not found";
      case CURLE_COULDNT_RESOLVE_HOST:
        return "host name not found";
      case CURLE_COULDNT_CONNECT:
        return "cannot connect";
      case CURLE_WEIRD_SERVER_REPLY:
        return "bad reply header";
      case CURLE_TOO_MANY_REDIRECTS:
        return "too many redirects";
      case CURLE_SSL_CONNECT_ERROR:
        return "TLS handshake failed";
      case CURLE_PEER_FAILED_VERIFICATION:
        return "server certificate not trusted";
      default: {
        // Other codes use libcurl's own text with the first letter lowered, matching the
        // lower-case texts above.
        std::string text = curl_easy_strerror(static_cast<CURLcode>(code - kClientErrorBase));
        if (!text.empty())
          text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        return text;
      }
    }
  }
  return {};
}

}  // namespace kvr
