/*
 * Builds the HTTP/1.0 exchange for one GET or POST and turns the transport's result into an
 * HttpReply. PerformHttpRequest sets the method, headers, body, time-out and limits, runs
 * runHttpExchange on the calling thread, then fills in the error text. The other functions wrap it
 * and differ only in what they append to the caller's string and what they return.
 */
#include "net/http/http_request.h"

#include <algorithm>

#include "net/http/http_context.h"
#include "net/http/http_transport.h"
#include "platform/machine.h"

namespace kvr {

// Drops CR, LF and NUL bytes, so "a\r\nX: b" becomes "aX: b" and a value can never start a second
// header line.
std::string headerValue(std::string_view value) {
  std::string out;
  for (const char c : value) {
    if (c != '\r' && c != '\n' && c != '\0') out += c;
  }
  return out;
}

std::string AcceptLanguageOf(const std::string& localeName) {
  // "ll-CC" or "ll-Script-CC": the language code, a hyphen and the country code.
  std::string language = localeName.substr(0, localeName.find_first_of("-_"));
  // For "zh-Hant-TW" the language is "zh" (up to the first separator) and the country is "TW"
  // (after the last one). For "en", last is npos and the result is just "en". A trailing
  // separator, as in "en-", gives an empty country and so the language alone.
  const std::size_t last = localeName.find_last_of("-_");
  std::string country = last == std::string::npos ? std::string() : localeName.substr(last + 1);
  language = language.substr(0, 31);
  country = country.substr(0, 31);
  if (country.empty()) return language;
  return language + "-" + country;
}

HttpReply PerformHttpRequest(HttpContext& context, const HttpRequest& request,
                             std::string& received) {
  const HttpSettings& settings = context.settings();
  TransportExchange exchange;
  // Any method other than "POST" is sent as GET.
  exchange.method = request.method == "POST" ? "POST" : "GET";
  exchange.url = request.url;
  exchange.userAgent = kUserAgent;
  exchange.headers.emplace_back(
      "Accept", headerValue(request.accept.empty() ? kDefaultAccept : request.accept));
  if (request.acceptLanguage) {
    std::string language = headerValue(AcceptLanguageOf(context.machine().userLocaleName()));
    if (!language.empty()) exchange.headers.emplace_back("Accept-Language", std::move(language));
  }
  if (exchange.method == "POST") {
    exchange.headers.emplace_back(
        "Content-Type",
        headerValue(request.contentType.empty() ? kDefaultContentType : request.contentType));
    exchange.body = request.body;
  }
  if (!request.referer.empty())
    exchange.headers.emplace_back("Referer", headerValue(request.referer));
  // A zero or negative time-out becomes 1 ms, so the transport always gets a positive bound.
  exchange.timeout = std::max(request.timeout, std::chrono::milliseconds(1));
  exchange.maxReplyBytes =
      request.maxReplyBytes != 0 ? request.maxReplyBytes : settings.maxReplyBytes;
  exchange.maxRedirects = settings.maxRedirects;  // always direct: no proxy

  const TransportResult result = runHttpExchange(context, exchange, received);
  HttpReply reply;
  reply.status = result.status;
  reply.complete = result.complete;
  // An incomplete exchange always gets a non-empty error, and the over-limit case names the byte
  // count, for example "reply larger than 8388608 bytes" under the default limit. A complete reply
  // gets an error only for status 400 or above.
  if (!reply.complete) {
    reply.error = result.overLimit
                      ? "reply larger than " + std::to_string(exchange.maxReplyBytes) + " bytes"
                      : result.error;
    if (reply.error.empty()) reply.error = "the exchange failed";
    reply.socketError = result.socketError;
  } else if (reply.status >= 400) {
    reply.error = "HTTP status " + std::to_string(reply.status);
  }
  return reply;
}

bool HttpGetStream(HttpContext& context, const std::string& url, std::string& stream,
                   std::chrono::milliseconds timeout, const std::string& accept) {
  HttpRequest request;
  request.url = url;
  request.accept = accept;
  request.timeout = timeout;
  std::string body;
  const HttpReply reply = PerformHttpRequest(context, request, body);
  // An incomplete reply below 400, including status 0, is still appended as far as it got, even
  // though false is returned.
  if (reply.status < 400) stream += body;
  return reply.usable();
}

std::string HttpGetText(HttpContext& context, const std::string& url,
                        std::chrono::milliseconds timeout, const std::string& accept) {
  std::string body;
  // On failure the partial body left in the local string is discarded and nothing is returned.
  if (!HttpGetStream(context, url, body, timeout, accept)) return {};
  return body;
}

int HttpGetStatus(HttpContext& context, const std::string& url, std::string& stream,
                  int* socketError, std::string* errorMessage, std::chrono::milliseconds timeout) {
  HttpRequest request;
  request.url = url;
  request.timeout = timeout;
  const std::size_t before = stream.size();
  const HttpReply reply = PerformHttpRequest(context, request, stream);
  // The outputs are written only when there is an error, which includes a complete reply with
  // status 400 or above; otherwise the caller's values are left untouched.
  if (!reply.error.empty()) {
    if (errorMessage) *errorMessage = reply.error;
    if (socketError) {
      // Data arrived before the reset: the reply is reported, not the reset.
      const bool gotData = stream.size() > before;
      *socketError = (reply.socketError == kWsaConnReset && gotData) ? 0 : reply.socketError;
    }
  }
  return reply.status;
}

bool HttpPostStream(HttpContext& context, const std::string& url, std::string_view body,
                    std::string& response, std::chrono::milliseconds timeout,
                    const std::string& referer, const std::string& contentType) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.body = body;
  request.referer = referer;
  request.contentType = contentType;
  request.timeout = timeout;
  std::string received;
  const HttpReply reply = PerformHttpRequest(context, request, received);
  if (reply.status < 400) response += received;
  return reply.usable();
}

}  // namespace kvr
