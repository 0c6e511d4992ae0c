// The statistics client: delivers one record ("name=value&name=value") to the statistics
// service. A post asks for a token (twice at most), writes the token and the pairs as JSON,
// enciphers and encodes it and posts it as the form field "data"; a "false6" reply repeats the
// whole attempt once. Posts run on a worker thread of their own or on the caller's thread.
//
// Ending the process after a post: a completion handler that ends the process must not run on
// the worker thread, where it could cut a file write of the main thread in half. Register it
// with the event loop (SetCompletionHandler(handler, &loop)); it then runs on the loop's thread
// between two tasks, and the process end goes through the loop like every other way out.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "stats/stats_transport.h"

namespace kvr {

class EventLoop;
class HttpContext;

// What the completion handler learns: the request kind is always "post" and the error code
// always 0, whatever the outcome; result is the post's result text.
struct StatsPostDone {
  std::string requestKind = "post";
  int errorCode = 0;
  std::string result;
};
using StatsCompletion = std::function<void(const StatsPostDone& done)>;

struct StatsClientSettings {
  // Each request of the direct transport; the same limit the backup-host wrappers apply.
  std::chrono::milliseconds directTimeout{20000};
  // The longest token or direct reply taken.
  std::size_t maxReplyBytes = 64 * 1024;
};

// url cut before its first "?".
std::string StatsBaseUrl(std::string_view url);

// One whole post on the calling thread, without the completion: an insert attempt, and one more
// when the result is "false6" (any case). Returns the result text. An attempt whose two token
// requests give nothing ends with "false0" and posts nothing.
std::string RunStatsPost(const StatsTransport& transport, const std::string& baseUrl,
                         const std::string& record);

// One per program, owned with the request layer's context, which it must not outlive; the
// context waits for the worker threads still running when it goes.
class StatsClient {
 public:
  explicit StatsClient(HttpContext& context, StatsClientSettings settings = {});
  StatsClient(const StatsClient&) = delete;
  StatsClient& operator=(const StatsClient&) = delete;

  // The handler of the posts that start from now on; a post that is running keeps the handler
  // it started with. Without deliverOn the handler runs on the thread that ran the post (the
  // worker thread of an asynchronous post); with it, the handler is posted to that loop, which
  // must outlive the posts. Do not destroy the client's context from a worker-thread handler.
  void SetCompletionHandler(StatsCompletion handler, EventLoop* deliverOn = nullptr);

  // Posts record to url (cut before its first "?"). result is "false0" at once; a synchronous
  // post runs here and leaves its outcome in result, an asynchronous one runs on a worker thread
  // that ends by itself. useBackupHosts picks the transport of this post. The completion handler
  // registered now is called exactly once for this post, whatever the outcome.
  void PostStats(const std::string& record, const std::string& url, bool synchronous,
                 std::string& result, bool useBackupHosts);

 private:
  HttpContext& context_;
  const StatsClientSettings settings_;
  std::mutex mutex_;
  StatsCompletion completion_;
  EventLoop* completionLoop_ = nullptr;
};

}  // namespace kvr
