#include "net/http/http_request.h"

#include <cerrno>

#include "net/http/connection_setup.h"
#include "net/http/curl_easy.h"
#include "net/http/http_context.h"
#include "platform/machine.h"

namespace kvr {
namespace {

struct Receiver {
  std::string* out;
  std::size_t limit;
  std::size_t received = 0;
  bool overLimit = false;
};

size_t receive(char* data, size_t size, size_t count, void* user) {
  auto* receiver = static_cast<Receiver*>(user);
  const std::size_t bytes = size * count;
  if (receiver->received + bytes > receiver->limit) {
    receiver->overLimit = true;
    return 0;  // makes libcurl stop with a write error
  }
  receiver->out->append(data, bytes);
  receiver->received += bytes;
  return bytes;
}

// Header values come from callers; a line break must not start another header.
std::string headerValue(std::string_view value) {
  std::string out;
  for (const char c : value) {
    if (c != '\r' && c != '\n' && c != '\0') out += c;
  }
  return out;
}

}  // namespace

std::string AcceptLanguageOf(const std::string& localeName) {
  // "ll-CC" or "ll-Script-CC": the language code, a hyphen and the country code.
  std::string language = localeName.substr(0, localeName.find_first_of("-_"));
  const std::size_t last = localeName.find_last_of("-_");
  std::string country = last == std::string::npos ? std::string() : localeName.substr(last + 1);
  language = language.substr(0, 31);
  country = country.substr(0, 31);
  if (country.empty()) return language;
  return language + "-" + country;
}

HttpReply PerformHttpRequest(HttpContext& context, const HttpRequest& request,
                             std::string& received) {
  HttpReply reply;
  CurlEasy easy;
  if (!easy) {
    reply.error = "cannot create an HTTP client";
    return reply;
  }
  const HttpSettings& settings = context.settings();
  CURL* curl = easy.get();
  applyConnectionSettings(easy, context.machine(), context.tlsTrust(), settings.maxRedirects);

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  const long timeoutMs = static_cast<long>(std::max<std::int64_t>(1, request.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);

  curl_slist* headers = nullptr;
  const auto add = [&headers](const std::string& line) {
    if (curl_slist* grown = curl_slist_append(headers, line.c_str())) headers = grown;
  };
  add("Accept: " + headerValue(request.accept.empty() ? kDefaultAccept : request.accept));
  if (request.acceptLanguage) {
    const std::string language = headerValue(AcceptLanguageOf(context.machine().userLocaleName()));
    if (!language.empty()) add("Accept-Language: " + language);
  }
  add("Expect:");  // no 100-continue handshake
  const bool post = request.method == "POST";
  if (post) {
    add("Content-Type: " +
        headerValue(request.contentType.empty() ? kDefaultContentType : request.contentType));
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // Never a null pointer: libcurl would then read the body from standard input.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.empty() ? "" : request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  if (!request.referer.empty()) {
    const std::string referer = headerValue(request.referer);
    curl_easy_setopt(curl, CURLOPT_REFERER, referer.c_str());  // libcurl copies it
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.keep(headers));

  const std::size_t maxReplyBytes =
      request.maxReplyBytes != 0 ? request.maxReplyBytes : settings.maxReplyBytes;
  Receiver receiver{&received, maxReplyBytes};
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxReplyBytes));
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);

  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  long osErrno = 0;
  curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
  reply.status = static_cast<int>(status);
  reply.complete = code == CURLE_OK;
  if (!reply.complete) {
    if (receiver.overLimit || code == CURLE_FILESIZE_EXCEEDED) {
      reply.error = "reply larger than " + std::to_string(maxReplyBytes) + " bytes";
    } else {
      reply.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    }
    reply.socketError = SocketErrorOf(code, osErrno);
  } else if (status >= 400) {
    reply.error = "HTTP status " + std::to_string(status);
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
  if (reply.status < 400) stream += body;
  return reply.usable();
}

std::string HttpGetText(HttpContext& context, const std::string& url,
                        std::chrono::milliseconds timeout, const std::string& accept) {
  std::string body;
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
