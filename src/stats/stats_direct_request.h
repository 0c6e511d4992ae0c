// One plain request of the statistics client's direct transport: a fresh client that sends only
// the method, HTTP/1.0, User-Agent "Mozilla/4.0", the default Accept and, for a POST, the form
// Content-Type (no Accept-Language), and that gives up after a time-out.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kvr {

class HttpContext;

struct StatsDirectRequest {
  std::string url;
  bool post = false;
  std::string_view body;  // POST only
  std::chrono::milliseconds timeout{20000};
  std::size_t maxReplyBytes = 64 * 1024;
};

// The reply body, or nullopt on any failure: no connection, a time-out, a reply cut short or
// larger than maxReplyBytes, an HTTP error status.
std::optional<std::string> PerformStatsDirectRequest(HttpContext& context,
                                                     const StatsDirectRequest& request);

}  // namespace kvr
