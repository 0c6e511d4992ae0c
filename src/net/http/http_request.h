// The plain request functions: one synchronous GET or POST with a fresh client each, sending
// exactly: the method, HTTP/1.0, User-Agent "Mozilla/4.0", Accept (the caller's or the default),
// Accept-Language from the user's locale, and for a POST Content-Type and (when given) Referer.
// Always a direct connection. Nothing throws.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "net/http/socket_errors.h"

namespace kvr {

class HttpContext;

inline constexpr const char* kDefaultAccept =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
inline constexpr const char* kDefaultContentType = "application/x-www-form-urlencoded";
inline constexpr const char* kUserAgent = "Mozilla/4.0";

// What one exchange gave.
struct HttpReply {
  int status = 0;         // HTTP status of the reply; 0 when none arrived
  bool complete = false;  // the body arrived whole (not cut by a time-out, a reset, the limit)
  int socketError = 0;    // Windows socket error number of a failure, else 0
  std::string error;      // what went wrong; empty on success
  // A complete reply that is not an HTTP error.
  bool usable() const { return complete && status > 0 && status < 400; }
};

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::string_view body;    // POST only
  std::string accept;       // empty: the default
  std::string referer;      // empty: none
  std::string contentType;  // POST only; empty: the default
  std::chrono::milliseconds timeout{20000};
  bool acceptLanguage = true;     // sends the user's locale as Accept-Language
  std::size_t maxReplyBytes = 0;  // a larger reply is a failure; 0: the context's limit
};

// One exchange; the body received (even of an error reply, even cut short) is appended to
// received.
HttpReply PerformHttpRequest(HttpContext& context, const HttpRequest& request,
                             std::string& received);

// Appends the body of a usable reply to stream (a reply cut short: as far as it got; an HTTP
// error reply: nothing). True for a usable reply.
bool HttpGetStream(HttpContext& context, const std::string& url, std::string& stream,
                   std::chrono::milliseconds timeout, const std::string& accept = {});

// The body of a usable reply, read as UTF-8; empty otherwise.
std::string HttpGetText(HttpContext& context, const std::string& url,
                        std::chrono::milliseconds timeout, const std::string& accept = {});

// GET that reports what happened: returns the HTTP status (0 when no reply came), appends what
// arrived to stream, and on a failure stores its message and socket error (a reset after some
// data has arrived counts as 0).
int HttpGetStatus(HttpContext& context, const std::string& url, std::string& stream,
                  int* socketError, std::string* errorMessage, std::chrono::milliseconds timeout);

// POSTs body (from its start); the body of a usable reply is appended to response. True for a
// usable reply.
bool HttpPostStream(HttpContext& context, const std::string& url, std::string_view body,
                    std::string& response, std::chrono::milliseconds timeout,
                    const std::string& referer = {}, const std::string& contentType = {});

// The Accept-Language value of the user's locale, for example "en-US".
std::string AcceptLanguageOf(const std::string& localeName);

// A header value from settings or callers, without the line breaks (and NULs) that would start
// another header.
std::string headerValue(std::string_view value);

}  // namespace kvr
