#include "stats_client.h"

#include <memory>
#include <utility>

#include "base/event_loop.h"
#include "base/text.h"
#include "net/http/http_context.h"
#include "stats/stats_cipher.h"
#include "stats/stats_form_encoding.h"
#include "stats/stats_record_json.h"

namespace kvr {
namespace {

// Everything one post needs, taken when it starts: later changes of the client's settings do not
// reach a post that is already running.
struct StatsPostJob {
  StatsTransport transport;
  std::string baseUrl;
  std::string record;
  StatsCompletion completion;
  EventLoop* completionLoop = nullptr;
};

// One insert attempt: token (asked for twice at most), record JSON, cipher, body, insert.
std::string RunInsertAttempt(const StatsTransport& transport, const std::string& baseUrl,
                             const std::string& record) {
  std::string token = RequestStatsToken(transport, baseUrl);
  if (token.empty()) token = RequestStatsToken(transport, baseUrl);
  if (token.empty()) return kStatsNoToken;

  const std::optional<std::string> payload = EncodeStatsPayload(StatsRecordJson(token, record));
  if (!payload) return kStatsNoToken;
  transport.context->log("Signed_Body:" + *payload);
  return SendStatsInsert(transport, baseUrl, StatsInsertBody(*payload));
}

void DeliverCompletion(const StatsPostJob& job, std::string result) {
  if (!job.completion) return;
  StatsPostDone done;
  done.result = std::move(result);
  try {
    if (job.completionLoop) {
      job.completionLoop->post([completion = job.completion, done] { completion(done); });
    } else {
      job.completion(done);
    }
  } catch (...) {
    // A failing handler must not take the worker thread, and with it the process, down.
  }
}

std::string RunJob(const StatsPostJob& job) {
  try {
    return RunStatsPost(job.transport, job.baseUrl, job.record);
  } catch (...) {
    return kStatsNoToken;  // out of memory and the like: the post is lost like a failed one
  }
}

// Runs the post on a thread of its own, which ends by itself; nobody waits for it but the
// request layer's context, which outlives it.
void StartPostThread(StatsPostJob job) {
  HttpContext& context = *job.transport.context;
  auto shared = std::make_shared<StatsPostJob>(std::move(job));
  if (!context.runInBackground([shared] { DeliverCompletion(*shared, RunJob(*shared)); })) {
    // No thread could be started: the post is lost, but its completion still comes.
    DeliverCompletion(*shared, kStatsNoToken);
  }
}

}  // namespace

std::string StatsBaseUrl(std::string_view url) {
  return std::string(url.substr(0, url.find('?')));
}

std::string RunStatsPost(const StatsTransport& transport, const std::string& baseUrl,
                         const std::string& record) {
  std::string result = RunInsertAttempt(transport, baseUrl, record);
  if (equalsIgnoreCase(result, kStatsRepeat)) {
    result = RunInsertAttempt(transport, baseUrl, record);  // once; there is no third
  }
  return result;
}

StatsClient::StatsClient(HttpContext& context, StatsClientSettings settings)
    : context_(context), settings_(settings) {}

void StatsClient::SetCompletionHandler(StatsCompletion handler, EventLoop* deliverOn) {
  std::lock_guard lock(mutex_);
  completion_ = std::move(handler);
  completionLoop_ = deliverOn;
}

void StatsClient::PostStats(const std::string& record, const std::string& url, bool synchronous,
                            std::string& result, bool useBackupHosts) {
  result = kStatsNoToken;
  StatsPostJob job;
  job.transport.context = &context_;
  job.transport.useBackupHosts = useBackupHosts;
  job.transport.directTimeout = settings_.directTimeout;
  job.transport.maxReplyBytes = settings_.maxReplyBytes;
  job.baseUrl = StatsBaseUrl(url);
  job.record = record;
  {
    std::lock_guard lock(mutex_);
    job.completion = completion_;
    job.completionLoop = completionLoop_;
  }
  if (!synchronous) {
    StartPostThread(std::move(job));
    return;
  }
  result = RunJob(job);
  DeliverCompletion(job, result);
}

}  // namespace kvr
