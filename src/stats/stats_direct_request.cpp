#include "stats_direct_request.h"

#include <algorithm>
#include <cstdint>

#include "net/connection_setup.h"
#include "net/curl_easy.h"
#include "net/http_context.h"
#include "net/http_request.h"

namespace kvr {
namespace {

struct Receiver {
  std::string* out;
  std::size_t limit;
};

size_t receive(char* data, size_t size, size_t count, void* user) {
  auto* receiver = static_cast<Receiver*>(user);
  const std::size_t bytes = size * count;
  if (receiver->out->size() + bytes > receiver->limit) return 0;  // libcurl stops: write error
  receiver->out->append(data, bytes);
  return bytes;
}

}  // namespace

std::optional<std::string> PerformStatsDirectRequest(HttpContext& context,
                                                     const StatsDirectRequest& request) {
  CurlEasy easy;
  if (!easy) return std::nullopt;
  CURL* curl = easy.get();
  applyConnectionSettings(easy, context.machine(), context.tlsTrust(),
                          context.settings().maxRedirects);

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  // Without a limit a stalled server would keep the (possibly hidden) process alive for good.
  const long timeoutMs = static_cast<long>(std::max<std::int64_t>(1, request.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);

  curl_slist* headers = nullptr;
  const auto add = [&headers](const std::string& line) {
    if (curl_slist* grown = curl_slist_append(headers, line.c_str())) headers = grown;
  };
  add(std::string("Accept: ") + kDefaultAccept);
  if (request.post) {
    add(std::string("Content-Type: ") + kDefaultContentType);
    add("Expect:");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.keep(headers));

  std::string body;
  Receiver receiver{&body, request.maxReplyBytes};
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver);

  if (curl_easy_perform(curl) != CURLE_OK) return std::nullopt;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status <= 0 || status >= 400) return std::nullopt;
  return body;
}

}  // namespace kvr
