// How a libcurl handle runs one request of the transfer engine.
#include "net/engine/posix/curl_transfer_handle.h"

#include <algorithm>
#include <cerrno>

#include "net/http/connection_setup.h"
#include "net/http/http_context.h"
#include "net/http/http_request.h"
#include "platform/machine.h"

namespace kvr {
namespace {

// Maps the engine's proxy-auth kind to a libcurl bitmask; None, and any value not listed, gives
// Basic.
long curlProxyAuth(ProxyAuthKind kind) {
  switch (kind) {
    case ProxyAuthKind::Basic:
      return static_cast<long>(CURLAUTH_BASIC);
    case ProxyAuthKind::Ntlm:
      return static_cast<long>(CURLAUTH_NTLM);
    case ProxyAuthKind::Digest:
      return static_cast<long>(CURLAUTH_DIGEST);
    case ProxyAuthKind::None:
      break;
  }
  return static_cast<long>(CURLAUTH_BASIC);
}

}  // namespace

// Sets up one easy handle for a request: shared connection settings first, then proxy, URL, HTTP
// version, headers, an optional range and time limits.
void SetUpTransferHandle(CurlEasy& easy, HttpContext& context, const TransferRequest& request) {
  CURL* curl = easy.get();
  applyConnectionSettings(easy, context.machine(), context.tlsTrust(),
                          context.settings().maxRedirects);
  const TransferConnection& connection = request.connection;
  if (!connection.proxy.empty()) {
    applyHttpProxy(easy, connection.proxy, connection.proxyPort);
    // Both are set when either is non-empty, so a username with an empty password is still sent.
    if (!connection.proxyUsername.empty() || !connection.proxyPassword.empty()) {
      curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, connection.proxyUsername.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, connection.proxyPassword.c_str());
    }
    if (connection.proxyAuth != ProxyAuthKind::None) {
      curl_easy_setopt(curl, CURLOPT_PROXYAUTH, curlProxyAuth(connection.proxyAuth));
    }
    // The proxy's answer to CONNECT is not the server's reply.
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  }

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  // HTTP/1.0 unless the connection is marked http11.
  curl_easy_setopt(
      curl, CURLOPT_HTTP_VERSION,
      static_cast<long>(connection.http11 ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_slist* headers = nullptr;
  const auto add = [&headers](const std::string& line) {
    // When an append fails, the list built so far is kept and only that line is dropped.
    if (curl_slist* grown = curl_slist_append(headers, line.c_str())) headers = grown;
  };
  add(std::string("Accept: ") + kDefaultAccept);
  // Accept-Language is sent only when a value can be derived from the user's locale.
  const std::string language = headerValue(AcceptLanguageOf(context.machine().userLocaleName()));
  if (!language.empty()) add("Accept-Language: " + language);
  // libcurl uses the header list in place rather than copying it, so it is passed through
  // easy.keep.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.keep(headers));
  if (request.sendRange) {
    // Example: from 75003 and to 100000 give "75003-100000"; for the last part to is the length
    // itself, sent as it stands.
    const std::string range =
        std::to_string(request.shape.from) + "-" + std::to_string(request.shape.to);
    curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());  // libcurl copies it
  }

  // Bytes go to the file as they come; libcurl's own buffer is all the memory a part takes.
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024L);
  // The floor of 1 keeps zero or negative values out, which libcurl reads as its default or as no
  // limit.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT,
                   static_cast<long>(std::max<std::int64_t>(1, connection.connectTimeout.count())));
  // Together with LOW_SPEED_TIME: a transfer averaging under one byte per second for that many
  // seconds is aborted, which ends a stalled connection.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(std::max<std::int64_t>(1, connection.lowSpeedTime.count())));
}

}  // namespace kvr
