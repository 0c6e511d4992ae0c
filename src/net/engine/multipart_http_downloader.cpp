/*
 * Runs a multipart HTTP download from the event loop, while a TransferThread moves the bytes into
 * a PartStore that both sides share. Each run starts with a probe request. Its reply fixes the
 * length, the number of connections and the validators. startParts then lays out segments, reuses
 * a fitting state file, and fillConnections hands segments out in file order, at most partCount_
 * at once. Results return through the loop and are matched by request id. A part that ends short
 * restarts after a delay, and a watchdog aborts when no byte moves for TimeOut seconds. Every
 * event to the owner is posted to the loop and dropped once the engine is gone. Completions and
 * stalls carry the run number, so those of a replaced run are dropped.
 */
#include "net/engine/multipart_http_downloader.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "base/text.h"
#include "net/engine/download_state_file.h"
#include "net/engine/part_store.h"
#include "net/engine/stored_bytes_sink.h"
#include "net/engine/target_file.h"
#include "net/engine/transfer_thread.h"
#include "net/http/http_context.h"

namespace kvr {
namespace {

// Resources this small come over one connection.
constexpr std::int64_t kSinglePartBelow = 1024;
// A resource that keeps changing while it is fetched is given up after this many fresh starts.
constexpr int kMaxStartOvers = 2;

const char* yesNo(bool value) {
  return value ? "true" : "false";
}

std::string str(std::int64_t value) {
  return std::to_string(value);
}

// Converts a duration to fractional days, the unit of ElapsedTime; 12 hours gives 0.5.
double days(std::chrono::system_clock::duration duration) {
  return std::chrono::duration<double, std::ratio<86400>>(duration).count();
}

}  // namespace

TMultipartHttpDownloader::TMultipartHttpDownloader(EventLoop& loop, HttpContext& context,
                                                   MultipartTimings timings)
    : loop_(loop),
      context_(context),
      timings_(timings),
      store_(std::make_shared<PartStore>(timings.stateSaveInterval)) {
  // Posted work holds only a weak pointer to alive_. Once the engine is destroyed the lock fails,
  // and a late result is dropped instead of reaching a dead object.
  std::weak_ptr<int> alive = alive_;
  EventLoop* target = &loop_;
  // Runs on the transfer thread: only hands the result over to the loop.
  auto handOver = [this, alive, target](TransferResult result) {
    // The result is moved into the posted task, so onResult reads it on the loop and never touches
    // engine state from the transfer thread.
    target->post([this, alive, result = std::move(result)] {
      if (alive.lock()) onResult(result);
    });
  };
  thread_ = std::make_unique<TransferThread>(context_, store_, std::move(handOver));
}

TMultipartHttpDownloader::~TMultipartHttpDownloader() {
  thread_.reset();  // no byte moves and no result comes after this
  stopWatchdog();
  // A pending restart timer would call sendPart on the destroyed engine, so each one is stopped.
  for (Part& part : parts_) {
    if (part.restartTimer != 0) loop_.stopTimer(part.restartTimer);
  }
}

void TMultipartHttpDownloader::setFileStream(TargetFile* file) {
  file_ = file;
  // The store gets the same pointer, because transfers write through it; nullptr detaches the file
  // from both.
  store_->setFile(file);
}

// ---- events ----

template <typename Task>
void TMultipartHttpDownloader::deliver(Task task) {
  // Every event goes through the loop, even one raised on the loop, so a handler never runs inside
  // one of the engine's own calls.
  std::weak_ptr<int> alive = alive_;
  loop_.post([alive, task = std::move(task)]() mutable {
    if (alive.lock()) task();
  });
}

void TMultipartHttpDownloader::display(const std::string& message, int code) {
  deliver([this, message, code] {
    auto handler = OnDisplay;  // the handler may destroy the engine
    if (handler) handler(message, code);
  });
}

void TMultipartHttpDownloader::showStats() {
  deliver([this] {
    auto handler = OnShowStats;
    if (handler) handler();
  });
}

// Maps the engine's own codes to their kind. Any other code, kTooLarge or kChanged for example, is
// reported as kFailed with the code kept as it is.
void TMultipartHttpDownloader::requestDone(int code, const std::string& text) {
  EngineOutcome outcome = EngineOutcome::kFailed;
  switch (code) {
    case engine_code::kOk:
      outcome = EngineOutcome::kComplete;
      break;
    case engine_code::kPaused:
      outcome = EngineOutcome::kPaused;
      break;
    case engine_code::kAborted:
      outcome = EngineOutcome::kAborted;
      break;
    case engine_code::kNoLength:
      outcome = EngineOutcome::kNoLength;
      break;
    case engine_code::kRangesIgnored:
      outcome = EngineOutcome::kRangesIgnored;
      break;
    case engine_code::kWriteFailed:
      outcome = EngineOutcome::kWriteFailed;
      break;
  }
  requestDone(outcome, code, text);
}

void TMultipartHttpDownloader::requestDone(EngineOutcome outcome, int code,
                                           const std::string& text) {
  // A completion belongs to its run: once Resume or Start has begun another, it is dropped (a
  // pause answered at once by a resume is no failed transfer).
  deliver([this, completion = EngineCompletion{outcome, code, text}, run = run_] {
    // run is captured when the completion is raised and compared when it is delivered. A Resume or
    // Start in between bumps run_, and this completion is dropped.
    if (run != run_) return;
    // Either handler may destroy the engine.
    auto done = OnRequestDone;
    auto completed = OnCompleted;
    // Taken before the first handler runs, so the second handler is skipped if the first one
    // destroyed the engine.
    std::weak_ptr<int> alive = alive_;
    if (done) done(completion.code, completion.text);
    if (completed && !alive.expired()) completed(completion);
  });
}

void TMultipartHttpDownloader::timeOut() {
  // A stall of a run that has since been replaced is dropped, like a completion.
  deliver([this, run = run_] {
    if (run != run_) return;
    auto handler = OnTimeOut;
    if (handler) handler();
  });
}

// ---- operations ----

void TMultipartHttpDownloader::Start() {
  // Logs the old state before anything is reset, including whether a watchdog was running and how
  // many parts the previous run had.
  display("Start(part:" + std::to_string(settings.PartCount) + ", abort:" + yesNo(abortFlag_) +
          ", pause=" + yesNo(pauseFlag_) + ", conLen=" + str(contentLength_) +
          ", timer:" + yesNo(watchdog_ != 0) + ", httpLen=" + std::to_string(parts_.size()) + ")");
  // Thrown before beginRun, so a bad count leaves the previous run untouched.
  if (settings.PartCount <= 0) throw std::out_of_range("PartCount must be positive");
  beginRun();
  // Start clears the start-over count; startOver puts it back after calling Start.
  startOvers_ = 0;
  validators_ = {};
  contentLength_ = 0;
  lengthKnown_ = true;
  partCount_ = 0;
  http11_ = false;
  upgradeTried_ = false;
  parts_.clear();
  store_->clearParts();
  publishStateInfo();
  previousCount_ = 0;
  stats_ = {};
  showStats();
  // The watchdog starts after the probe and also covers it: a probe that never answers times out
  // like a stalled transfer.
  sendProbe();
  startWatchdog();
  display("Start-GetASync");
}

void TMultipartHttpDownloader::Pause() {
  if (settings.StateFileName.empty()) {
    throw std::runtime_error("TMultipartHttpDownloader.Pause: No file name specified");
  }
  pauseFlag_ = true;
  stopWatchdog();
  stopTransfers();
  // Saved now, while the owner's file is still attached and can be flushed.
  saveState();
  // A run that has already ended reports no pause, so the owner hears exactly one completion per
  // run.
  if (!finished_) {
    finished_ = true;
    requestDone(engine_code::kPaused, "Transfert paused");
  }
}

void TMultipartHttpDownloader::Resume() {
  if (settings.StateFileName.empty()) {
    throw std::runtime_error("TMultipartHttpDownloader.Resume: No file name specified");
  }
  // Parts of this engine's own run know best what is on disk; a fresh engine reads the state
  // file; without either the transfer starts over from the probe.
  const bool haveParts = !parts_.empty() && lengthKnown_;
  // beginRun bumps run_, so a pause completion still queued from the previous run is dropped.
  beginRun();
  startOvers_ = 0;
  std::string problem;
  // Parts of a run with an unknown length are not reused, because those requests carry no range to
  // resume from.
  if (!haveParts) {
    auto state = ReadDownloadStateFile(stateFilePath(), problem);
    // An owner URL that differs from the state's rejects the file. An empty settings URL accepts
    // it, and adoptState then takes the state's URL.
    if (state && !settings.URL.empty() && state->Url != settings.URL) {
      problem = "it was written for " + state->Url;
      state.reset();
    }
    if (state && file_ != nullptr && !StateFitsTarget(*state, file_->size(), problem)) {
      state.reset();
    }
    if (!state) {
      // The probe decides; a state file that does not fit is dropped once the parts are laid out.
      display("Resume: state file not used (" + problem + "), starting over");
      // Start throws on a non-positive count, so the fallback runs with one connection instead.
      if (settings.PartCount <= 0) settings.PartCount = 1;
      Start();
      return;
    }
    adoptState(*state);
  } else if (!targetFits(problem)) {
    startOver("the target was changed while paused: " + problem);
    return;
  }
  publishStateInfo();
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    const int index = static_cast<int>(i);
    display("Resuming " + std::to_string(index) +
            " Offset=" + str(parts_[i].range.start + store_->count(index)) +
            " DataCount=" + str(store_->count(index)));
  }
  // Speed is measured from the bytes already stored, so resumed data does not count as newly
  // transferred.
  previousCount_ = store_->totalCount();
  stats_.CurrentSpeed = 0;
  // A state whose parts are all stored completes at once, without opening a connection.
  if (checkAllDone(engine_code::kOk, "Check the last time download finished")) return;
  launchParts();
}

void TMultipartHttpDownloader::AbortAndSaveStatus() {
  abortFlag_ = true;
  stopWatchdog();
  stopTransfers();
  const std::int64_t total = store_->totalCount();
  display("******** FTotalCount: " + str(total) + " ContentLength: " + str(contentLength_));
  // A complete transfer's state is already being saved (see checkAllDone); the way out does
  // not wait for its flush.
  if (contentLength_ > 0 && !complete_) saveState();
  if (!finished_) {
    finished_ = true;
    requestDone(engine_code::kAborted, "Transfert aborted");
  }
}

void TMultipartHttpDownloader::SaveStatus() {
  saveState();
}

MultipartStats TMultipartHttpDownloader::stats() const {
  // ContentLength and TotalCount are filled in at each call; the other fields are as updateStats
  // last left them.
  MultipartStats stats = stats_;
  stats.ContentLength = contentLength_;
  stats.TotalCount = store_->totalCount();
  return stats;
}

int TMultipartHttpDownloader::partCount() const {
  return partCount_;
}

std::int64_t TMultipartHttpDownloader::contiguousPrefix() const {
  return store_->contiguousPrefix();
}

std::int64_t TMultipartHttpDownloader::takeLowestWrite() {
  return store_->takeLowestWrite();
}

bool TMultipartHttpDownloader::setStoredBytesSink(std::shared_ptr<StoredBytesSink> sink) {
  sink_ = sink;
  store_->setSink(std::move(sink));
  return true;
}

// ---- runs ----

void TMultipartHttpDownloader::beginRun() {
  // Every callback that carries a run number rejects itself once this value changes.
  ++run_;
  stopTransfers();
  stopWatchdog();
  abortFlag_ = false;
  pauseFlag_ = false;
  finished_ = false;
  complete_ = false;
  // Steady times drive speed and stall checks; the wall-clock start drives ElapsedTime.
  const auto now = timings_.clock->steadyNow();
  previousTick_ = now;
  beginTime_ = now;
  startTime_ = timings_.clock->systemNow();
  stats_.ElapsedTime = 0;
}

void TMultipartHttpDownloader::stopTransfers() {
  // The store's per-request write permissions from sendPart are revoked along with the thread's
  // requests. A request id of 0 then marks each part as idle for fillConnections.
  store_->revokeAll();
  thread_->cancelAll();
  probe_ = 0;
  for (Part& part : parts_) {
    part.request = 0;
    if (part.restartTimer != 0) loop_.stopTimer(part.restartTimer);
    part.restartTimer = 0;
  }
}

TransferConnection TMultipartHttpDownloader::connection() const {
  TransferConnection connection;
  connection.proxy = settings.Proxy;
  connection.proxyPort = settings.ProxyPort;
  connection.proxyUsername = settings.ProxyUsername;
  connection.proxyPassword = settings.ProxyPassword;
  connection.proxyAuth = settings.ProxyAuth;
  // http11_ is set after a 426 reply, whether it came from the probe or from any part.
  connection.http11 = http11_;
  // Longer than the watchdog's limit: a part that alone stops moving starts again, while a
  // transfer where nothing moves is left to the watchdog.
  connection.lowSpeedTime = timings_.partStallTime.count() > 0
                                ? timings_.partStallTime
                                : std::chrono::seconds(2 * std::max(1u, settings.TimeOut));
  // With no partStallTime and TimeOut 30, a part stalls out after 60 seconds; TimeOut 0 counts as
  // 1 and gives 2 seconds.
  return connection;
}

void TMultipartHttpDownloader::sendProbe() {
  TransferRequest request;
  request.id = nextRequest_++;
  // Part -1 marks the probe. No range shape is set, and its reply decides the length and how many
  // connections are used.
  request.part = -1;
  request.url = settings.URL;
  request.connection = connection();
  probe_ = request.id;
  // The probe's round trip later decides how finely startParts cuts the resource into segments.
  probeSent_ = timings_.clock->steadyNow();
  thread_->add(std::move(request));
}

void TMultipartHttpDownloader::onResult(const TransferResult& result) {
  // 0 is the id of an idle part and of "no pending probe", so a result with id 0 matches nothing.
  if (result.id == 0) return;
  if (result.id == probe_) {
    probe_ = 0;
    probeRoundTrip_ = timings_.clock->steadyNow() - probeSent_;
    onProbeDone(result);
    return;
  }
  // Parts are found by their current request id. A restarted part has a new id, so a late result
  // of its old request falls through.
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    if (parts_[i].request == result.id) {
      parts_[i].request = 0;
      onPartDone(static_cast<int>(i), result);
      return;
    }
  }
  // A result of a request withdrawn since: nothing to do.
}

void TMultipartHttpDownloader::onProbeDone(const TransferResult& result) {
  const int status = result.status;
  // A positive status means a reply arrived. This block only logs it and takes over the final
  // address, the validators and the proxy scheme.
  if (status > 0) {
    if (result.contentLength > 0) {
      display("HeaderEnd ContentLength = " + str(result.contentLength));
      display("HeaderEnd AcceptRanges = " + result.acceptRanges);
    }
    display("HeaderEnd StatusCode = " + std::to_string(status) + " " + result.reason, status);
    display("HeaderEnd Location = " + result.location + " " + result.reason, status);
    // After a redirect the final address replaces settings.URL, so the parts, the state file's Url
    // and the check in startParts all use it.
    if (status == 200 && !result.effectiveUrl.empty() &&
        !equalsIgnoreCase(result.effectiveUrl, settings.URL)) {
      display("HeaderEnd Change URL = " + result.effectiveUrl + " " + result.reason);
      settings.URL = result.effectiveUrl;  // parts and the state file use the final address
    }
    // Validators are kept only from a 200 reply; they are later compared against the saved state
    // and sent with each part.
    if (status == 200) validators_ = result.validators;
    // The proxy wants credentials: offer them the simplest way unless a scheme was chosen.
    if (status == 407 && settings.ProxyAuth == ProxyAuthKind::None) {
      settings.ProxyAuth = ProxyAuthKind::Basic;
    }
  }
  display("GetASyncRequestDone(contentLen=" + str(result.contentLength) +
              ", http.index=0, http.Status=" + std::to_string(status) + ", http.DataCount=0)",
          result.errorCode);

  // A 200 counts when it announced a length, or when the transfer itself did not fail, which
  // covers an empty resource and one with no announced length.
  if (status == 200 && (result.contentLength > 0 || result.outcome != TransferOutcome::kFailed)) {
    int wanted = settings.PartCount;
    // Without "Accept-Ranges: bytes" the resource comes over one connection, whatever PartCount
    // asks for.
    if (!equalsIgnoreCase(trimControl(result.acceptRanges), "bytes")) wanted = 1;
    if (settings.MaxContentLength > 0 && result.contentLength > settings.MaxContentLength) {
      // Nothing is stored of a resource larger than the caller takes.
      display("RequestDone: Content-Length beyond the limit", engine_code::kTooLarge);
      stopWatchdog();
      finished_ = true;
      requestDone(engine_code::kTooLarge, "Content-Length beyond the limit");
      return;
    }
    // Three cases follow: a positive length is used as it is; a zero length from a reply that did
    // not fail means an empty resource; otherwise DefaultContentLength, if set, is used with
    // lengthKnown_ false.
    if (result.contentLength > 0) {
      contentLength_ = result.contentLength;
      lengthKnown_ = true;
      // For example, a 700-byte resource with PartCount 4 still uses one connection, because 700
      // is below kSinglePartBelow (1024).
      if (contentLength_ < kSinglePartBelow) wanted = 1;
    } else if (result.contentLength == 0 && result.outcome != TransferOutcome::kFailed) {
      // An empty resource: complete once the target is empty too.
      contentLength_ = 0;
      lengthKnown_ = true;
      wanted = 1;
    } else if (settings.DefaultContentLength > 0) {
      // Fetched whole over one connection until the server closes.
      contentLength_ = settings.DefaultContentLength;
      lengthKnown_ = false;
      wanted = 1;
    } else {
      display("RequestDone: no usable Content-Length", engine_code::kNoLength);
      stopWatchdog();
      finished_ = true;
      requestDone(engine_code::kNoLength, "No content length");
      return;
    }
    // partCount_ is the number of connections, which EffectivePartCount may lower for this length;
    // the number of segments is chosen later in startParts.
    partCount_ = EffectivePartCount(contentLength_, wanted);
    showStats();
    display("GetASyncRequestDone - FMsg_WM_START_MULTI");
    // The parts start from the loop, after this handler has returned.
    std::weak_ptr<int> alive = alive_;
    // The task carries run, and startParts checks the flags, so a Start, pause or abort before it
    // runs cancels the start.
    loop_.post([this, alive, run = run_] {
      if (alive.lock() && run == run_) startParts();
    });
    return;
  }
  if (result.outcome == TransferOutcome::kFailed) {
    display("ErrorCode = " + std::to_string(result.errorCode) + " " + result.errorText,
            result.errorCode);
    stopWatchdog();
    finished_ = true;
    requestDone(EngineOutcome::kConnectFailed, result.errorCode, "Download failed");
    return;
  }
  display("StatusCode = " + std::to_string(status) + " " + result.reason, status);
  if (status == 426 && !upgradeTried_) {
    // The server wants HTTP/1.1: asked once, then the reply stands.
    upgradeTried_ = true;
    http11_ = true;
    sendProbe();
    return;
  }
  // Any other status is the probe's final answer and is passed on with its reason text.
  stopWatchdog();
  finished_ = true;
  requestDone(EngineOutcome::kHttpStatus, status, result.reason);
}

void TMultipartHttpDownloader::startParts() {
  // The posted start may arrive after a pause, an abort or an end; it then does nothing.
  if (abortFlag_ || pauseFlag_ || finished_) return;
  const std::filesystem::path path = stateFilePath();
  std::error_code error;
  if (lengthKnown_ && contentLength_ == 0) {
    // Nothing to fetch: no parts, no state file, an empty target.
    std::filesystem::remove(path, error);
    parts_.clear();
    store_->clearParts();
    stopWatchdog();
    finished_ = true;
    if (!store_->truncateFile(error)) {
      requestDone(engine_code::kWriteFailed, "Truncate failed: " + error.message());
      return;
    }
    updateStats();
    showStats();
    display("All done");
    requestDone(engine_code::kOk, "OK");
    return;
  }
  // With a known length the segment count follows the probe's round trip through
  // SegmentsPerConnection and SegmentCount. With an unknown length there is one range per
  // connection.
  std::vector<PartRange> layout =
      lengthKnown_
          ? ComputePartLayout(
                contentLength_,
                SegmentCount(contentLength_, partCount_,
                             SegmentsPerConnection(probeRoundTrip_, timings_.fineSegmentRoundTrip)))
          : ComputePartLayout(contentLength_, partCount_);
  std::vector<std::int64_t> counts(layout.size(), 0);
  bool fromState = false;
  // A state file is considered only when the length is known. Its checks run in order, and the
  // first one that fails names the problem.
  if (lengthKnown_ && !path.empty() && std::filesystem::exists(path, error)) {
    std::string problem;
    const auto state = ReadDownloadStateFile(path, problem);
    if (state) {
      if (state->ContentLength != contentLength_) {
        problem = "ContentLength " + str(state->ContentLength) + " is not " + str(contentLength_);
      } else if (!state->DownloadConfigMD5.empty() && !settings.DownloadConfigMD5.empty() &&
                 !equalsIgnoreCase(state->DownloadConfigMD5, settings.DownloadConfigMD5)) {
        // Reached only when both sides have config text and it differs when case is ignored; an
        // empty text on either side matches anything.
        problem = "it belongs to another file version";
      } else if (state->Url != settings.URL) {
        problem = "it was written for " + state->Url;
      } else if (ValidatorsConflict(state->validators, validators_)) {
        // ValidatorsConflict compares the ETag and Last-Modified saved with the state against
        // those of this probe's reply.
        problem = "the file changed on the server since (ETag " + state->validators.etag +
                  ", Last-Modified " + state->validators.lastModified + ")";
      } else if (file_ != nullptr && !StateFitsTarget(*state, file_->size(), problem)) {
        problem = "the target was changed: " + problem;
      }
    }
    if (state && problem.empty()) {
      fromState = true;
      // The state's own layout stands (it may have been cut for another number of
      // connections); only how many run at once follows this transfer.
      layout.clear();
      counts.clear();
      for (const DownloadStatePart& part : state->parts) {
        layout.push_back(part.range);
        counts.push_back(part.DataCount);
      }
    } else {
      // What the file holds cannot be trusted: start from byte 0.
      display("State file not used: " + problem);
      std::filesystem::remove(path, error);
      if (!store_->truncateFile(error)) display("Truncate failed: " + error.message());
    }
  }

  parts_.clear();
  for (const PartRange& range : layout) parts_.push_back(Part{range});
  store_->setParts(contentLength_, lengthKnown_, layout, counts);
  // With more segments than connections, later segments wait for earlier ones, so writes move
  // through the file roughly in order; the sink is told which case holds.
  if (sink_) sink_->partsInFileOrder(layout.size() > static_cast<std::size_t>(partCount_));
  publishStateInfo();
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    const Part& part = parts_[i];
    // Resumed parts log their loaded counts, and parts with nothing stored stay silent; a fresh
    // layout logs every range.
    if (fromState && counts[i] > 0) {
      display("************* Load Downloaded Pos  " + std::to_string(i) +
              " FStartOffset=" + str(part.range.start) + " FEndOffset: " + str(part.range.end) +
              " DataCount=" + str(counts[i]));
    } else if (!fromState) {
      display("StartMulti---- MyHttp.FIndex: " + std::to_string(i) + " MyHttp.FStartOffset: " +
              str(part.range.start) + " MyHttp.FEndOffset: " + str(part.range.end));
    }
  }
  // A state that already covers every part completes without sending any request.
  if (checkAllDone(engine_code::kOk, "Check the last time download finished")) return;
  launchParts();
}

void TMultipartHttpDownloader::adoptState(const DownloadState& state) {
  // The state overrides the owner's URL, validators and config text, so the run continues the same
  // version the state recorded.
  settings.URL = state.Url;
  validators_ = state.validators;
  settings.DownloadConfigMD5 = state.DownloadConfigMD5;
  contentLength_ = state.ContentLength;
  // A state always has a known length. The connection count below is the owner's PartCount clamped
  // to 1..segments before EffectivePartCount: PartCount 4 with 10 segments gives 4, and PartCount
  // 0 gives 1.
  lengthKnown_ = true;
  // The state's parts are segments taken in file order; PartCount stays the number of
  // connections the owner asked for.
  partCount_ = EffectivePartCount(contentLength_, std::min(std::max(settings.PartCount, 1),
                                                           static_cast<int>(state.parts.size())));
  std::vector<PartRange> ranges;
  std::vector<std::int64_t> counts;
  parts_.clear();
  for (const DownloadStatePart& part : state.parts) {
    ranges.push_back(part.range);
    counts.push_back(part.DataCount);
    parts_.push_back(Part{part.range});
  }
  // Stored counts come straight from the state, which parsing has already checked against each
  // part's length.
  store_->setParts(contentLength_, true, ranges, counts);
}

void TMultipartHttpDownloader::launchParts() {
  // A disk without room for the rest ends the run before any connection opens.
  if (!enoughSpace()) return;
  const std::uint64_t run = run_;
  fillConnections();
  // fillConnections may end the run, with every part already stored, or replace it, when a damaged
  // target starts over through checkAllDone; nothing more is done then.
  if (finished_ || run != run_) return;
  // Stall time counts from when the parts went out.
  beginTime_ = timings_.clock->steadyNow();
  startWatchdog();
  display("WMStartMulti-GetASync");
}

void TMultipartHttpDownloader::fillConnections() {
  // The parts are handed out in file order, at most partCount_ at once; a part waiting to
  // restart keeps its connection.
  const std::uint64_t run = run_;
  int busy = 0;
  // A part is busy while its request runs or its restart timer waits. With partCount_ 3, one part
  // running and one waiting, one slot is free.
  for (const Part& part : parts_) busy += part.request != 0 || part.restartTimer != 0;
  // The minimum of one keeps a connection available even while partCount_ is still 0.
  for (std::size_t i = 0; i < parts_.size() && busy < std::max(partCount_, 1); ++i) {
    Part& part = parts_[i];
    if (part.done || part.request != 0 || part.restartTimer != 0) continue;
    sendPart(static_cast<int>(i));
    if (finished_ || run != run_) return;
    // A part that sendPart found complete takes no slot, so the loop goes on to the next part.
    busy += part.request != 0;
  }
}

void TMultipartHttpDownloader::sendPart(int index) {
  Part& part = parts_[static_cast<std::size_t>(index)];
  // A complete part is never asked for again.
  if (store_->partDone(index)) {
    part.done = true;
    // The part found done here may be the last one, so the run can end from inside
    // fillConnections.
    checkAllDone(engine_code::kOk, "OK");
    return;
  }
  TransferRequest request;
  request.id = nextRequest_++;
  request.part = index;
  request.url = settings.URL;
  // The request resumes right after the part's stored bytes: a part at 1000 with 300 stored asks
  // from 1300.
  request.shape.from = part.range.start + store_->count(index);
  request.shape.to = part.range.end;
  request.shape.contentLength = lengthKnown_ ? contentLength_ : 0;
  request.shape.singlePart = parts_.size() == 1;
  request.shape.expected = validators_;
  // With no known length no range is sent, and the part is fetched whole until the server closes.
  request.sendRange = lengthKnown_;
  request.connection = connection();
  part.request = request.id;
  part.done = false;
  // The store learns which request may write this part; stopTransfers revokes that permission.
  store_->authorise(index, request.id);
  thread_->add(std::move(request));
}

void TMultipartHttpDownloader::onPartDone(int index, const TransferResult& result) {
  if (abortFlag_ || pauseFlag_ || finished_) return;
  Part& part = parts_[static_cast<std::size_t>(index)];
  const std::string name = "Download done index = " + std::to_string(index);
  switch (result.outcome) {
    // These outcomes end the whole run with no retry; fail still saves what is stored.
    case TransferOutcome::kWriteFailed:
      display(name + "  Write failed: " + result.errorText, engine_code::kWriteFailed);
      fail(engine_code::kWriteFailed, "Write failed: " + result.errorText);
      return;
    case TransferOutcome::kNoFile:
      display("***************** Waring FFilestream is Null", engine_code::kWriteFailed);
      fail(engine_code::kWriteFailed, "No target file");
      return;
    case TransferOutcome::kRangesIgnored:
      display(name + "  Ranges ignored (status 200 to a range request)",
              engine_code::kRangesIgnored);
      fail(engine_code::kRangesIgnored, "Ranges ignored");
      return;
    // A changed resource discards everything stored and starts over from the probe, up to
    // kMaxStartOvers times.
    case TransferOutcome::kChanged:
      display(name + "  Status = " + std::to_string(result.status) + " of another version (ETag " +
              result.validators.etag + ", Last-Modified " + result.validators.lastModified + ")");
      startOver("the file changed on the server");
      return;
    default:
      break;
  }
  const bool endedCleanly = result.outcome == TransferOutcome::kCompleted;
  // With a known length, the store's count decides completion, whatever outcome the result
  // reports.
  bool done = store_->partDone(index);
  if (!lengthKnown_ && endedCleanly && result.status == 200) {
    // Without a known length the transfer ends when the server closes.
    done = true;
    // The bytes received become the length, so the stats and the completion see the real size.
    contentLength_ = store_->count(index);
  }
  if (done) {
    part.done = true;
    display(name + " OK", engine_code::kOk);
    // If not every part is done, the freed connection goes to the next waiting segment.
    if (!checkAllDone(engine_code::kOk, "OK")) fillConnections();
    return;
  }
  if (result.outcome == TransferOutcome::kFailed) {
    display(name + "  ErrorCode = " + std::to_string(result.errorCode) + " " + result.errorText,
            result.errorCode);
  } else if (result.outcome == TransferOutcome::kRejected) {
    display(name + "  Status = " + std::to_string(result.status), result.status);
    // Every later request of any part then uses HTTP/1.1 through connection().
    if (result.status == 426) http11_ = true;
  } else {
    display(name + " ended at DataCount=" + str(store_->count(index)) + " of " +
            str(part.range.length()));
  }
  // Every other short ending, whether failed, rejected or cut off, keeps the stored bytes and
  // retries from there after restartDelay.
  scheduleRestart(index);
}

void TMultipartHttpDownloader::scheduleRestart(int index) {
  display("Restarting " + std::to_string(index));
  Part& part = parts_[static_cast<std::size_t>(index)];
  // A part has at most one pending restart.
  if (part.restartTimer != 0) loop_.stopTimer(part.restartTimer);
  part.restartTimer = loop_.startTimer(
      timings_.restartDelay,
      [this, index, run = run_] {
        // Cleared before the checks, so fillConnections no longer counts this part as busy even
        // when the restart is dropped.
        parts_[static_cast<std::size_t>(index)].restartTimer = 0;
        if (run != run_ || abortFlag_ || pauseFlag_ || finished_) return;
        sendPart(index);
      },
      false);
}

bool TMultipartHttpDownloader::checkAllDone(int code, const std::string& text) {
  // finished_ makes completion happen once per run, and an empty layout never counts as done.
  if (parts_.empty() || finished_) return false;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    Part& part = parts_[i];
    // With a known length, parts are marked done from the store's counts here; with an unknown
    // length only onPartDone marks them.
    if (!part.done && lengthKnown_ && store_->partDone(static_cast<int>(i))) part.done = true;
    if (!part.done) return false;
  }
  std::string problem;
  if (!targetFits(problem)) {
    // Never reported complete: the file is not what the parts wrote.
    startOver("the finished target is damaged: " + problem);
    // true tells the caller that the run was dealt with, so it must send no more parts.
    return true;
  }
  stopWatchdog();
  finished_ = true;
  stopTransfers();
  updateStats();
  // ElapsedTime is in days: 0.0001 days is 8640 ms, and 1 080 000 bytes in that time gives 1 080
  // 000 × 8 / 8640 = 1000 kbit/s.
  const double elapsedMs = stats_.ElapsedTime * 86400000.0;
  const std::int64_t total = store_->totalCount();
  // The final speed is the average over the whole run, not the last interval that updateStats
  // measured.
  stats_.CurrentSpeed = elapsedMs > 0 ? static_cast<double>(total) * 8.0 / elapsedMs : 0;
  showStats();
  display("All done");
  // The final state is saved in the background: the owner hears of the end at once, and
  // until that save's flush is done the state file keeps its last claim, which covers only
  // flushed bytes. SaveStatus waits for it.
  complete_ = true;
  publishStateInfo();
  store_->requestSave();
  requestDone(code, text);
  return true;
}

void TMultipartHttpDownloader::startOver(const std::string& why) {
  display("Starting over from byte 0: " + why);
  stopWatchdog();
  stopTransfers();
  // Nothing of what the target held is kept or recorded again.
  parts_.clear();
  store_->clearParts();
  std::error_code error;
  // The state file goes before the target is cut, so no state file claims bytes the target no
  // longer holds.
  std::filesystem::remove(stateFilePath(), error);
  if (!store_->truncateFile(error)) display("Truncate failed: " + error.message());
  // The run gives up with kChanged once kMaxStartOvers (2) fresh starts have been used.
  if (startOvers_ >= kMaxStartOvers) {
    finished_ = true;
    requestDone(engine_code::kChanged, "The file changed on the server");
    return;
  }
  // Start resets startOvers_ to 0, so the new count is kept aside and set afterwards; the first
  // start-over leaves it at 1.
  const int startOvers = startOvers_ + 1;
  Start();
  startOvers_ = startOvers;
}

bool TMultipartHttpDownloader::targetFits(std::string& problem) const {
  // Without a file, with an unknown length, or before parts exist, there is nothing to compare,
  // and the target counts as fitting.
  if (file_ == nullptr || !lengthKnown_ || parts_.empty()) return true;
  DownloadState claimed;
  claimed.ContentLength = contentLength_;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    // The claims are built from the store's live counts, not from the state file.
    claimed.parts.push_back({parts_[i].range, store_->count(static_cast<int>(i)), {}});
  }
  return StateFitsTarget(claimed, file_->size(), problem);
}

bool TMultipartHttpDownloader::enoughSpace() {
  if (file_ == nullptr || !lengthKnown_) return true;
  const std::optional<std::int64_t> free = file_->freeSpace();
  if (!free) return true;  // unknown: a failing write will tell
  // What the target already holds needs no new room.
  const std::int64_t held = std::max(file_->allocatedSize(), store_->totalCount());
  // A 10 000-byte resource with 4 000 bytes allocated needs 6 000 free; a target already at full
  // size needs 0.
  const std::int64_t need = std::max<std::int64_t>(0, contentLength_ - held);
  if (need <= *free) return true;
  const std::string text =
      "not enough space on the disk: need " + str(need) + " bytes, " + str(*free) + " free";
  display(text, engine_code::kWriteFailed);
  stopWatchdog();
  finished_ = true;
  requestDone(engine_code::kWriteFailed, text);
  return false;
}

void TMultipartHttpDownloader::fail(int code, const std::string& text) {
  stopWatchdog();
  stopTransfers();
  // What the file holds so far is still recorded truthfully; a later attempt resumes from it.
  saveState();
  finished_ = true;
  requestDone(code, text);
}

// ---- watchdog ----

void TMultipartHttpDownloader::startWatchdog() {
  // Any pending tick is replaced. The callback clears watchdog_, and onWatchdog arms the next tick
  // itself.
  stopWatchdog();
  watchdog_ = loop_.startTimer(
      timings_.watchdogInterval,
      [this] {
        watchdog_ = 0;
        onWatchdog();
      },
      false);
}

void TMultipartHttpDownloader::stopWatchdog() {
  if (watchdog_ != 0) loop_.stopTimer(watchdog_);
  watchdog_ = 0;
}

void TMultipartHttpDownloader::updateStats() {
  const auto now = timings_.clock->steadyNow();
  const std::int64_t total = store_->totalCount();
  // Speed is in kilobits per second, bytes × 8 / ms: 125 000 bytes in 1000 ms gives 1000.
  const auto elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - previousTick_).count();
  stats_.CurrentSpeed =
      elapsedMs > 0 ? 8.0 * static_cast<double>(total - previousCount_) / elapsedMs : 0;
  stats_.ElapsedTime = days(timings_.clock->systemNow() - startTime_);
  // PercentDone stays 0 while the length is 0.
  stats_.PercentDone = contentLength_ > 0 ? static_cast<double>(total) * 100.0 / contentLength_ : 0;
  // previousTick_ moves on at each call, so the next speed covers only the time since.
  previousTick_ = now;
}

void TMultipartHttpDownloader::onWatchdog() {
  // NoStateFile is handed to the store at each tick, so a change in settings takes effect while
  // the transfer runs.
  store_->setNoStateFile(settings.NoStateFile);
  const auto now = timings_.clock->steadyNow();
  const std::int64_t total = store_->totalCount();
  updateStats();
  showStats();
  // Any new byte resets the stall clock; only TimeOut seconds with the total unchanged since
  // beginTime_ end the run.
  if (total != previousCount_) {
    beginTime_ = now;
  } else if (now - beginTime_ > std::chrono::seconds(settings.TimeOut)) {
    const auto ms = [](std::chrono::steady_clock::time_point t) {
      return str(
          std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
    };
    display("Time out!: CurrTick: " + ms(now) + " FBeginTime:" + ms(beginTime_) +
            "|Timer=false|Abort:" + yesNo(abortFlag_) + "|Pause:" + yesNo(pauseFlag_));
    // A pause or abort already under way raises no second completion, and the watchdog is not
    // armed again.
    if (abortFlag_ || pauseFlag_) return;
    // The state is saved before the owner hears of the stall.
    abortFlag_ = true;
    stopTransfers();
    // Saved only when a length is known, because parsing rejects a state whose ContentLength is
    // below 1.
    if (contentLength_ > 0) saveState();
    finished_ = true;
    if (OnTimeOut) {
      timeOut();
      display("FOnTimeOut(self)");
    } else {
      display(std::string("FOnTimeOut is NULL|abort:true, done:false"));
    }
    requestDone(engine_code::kAborted, "Transfert aborted");
    return;
  }
  // Updated only after updateStats has used it, so CurrentSpeed covers the bytes since the last
  // tick.
  previousCount_ = total;
  startWatchdog();
}

// ---- state file ----

std::filesystem::path TMultipartHttpDownloader::stateFilePath() const {
  return std::filesystem::path(settings.StateFileName);
}

void TMultipartHttpDownloader::publishStateInfo() {
  store_->setStateInfo(PartStore::StateInfo{settings.URL, settings.DownloadConfigMD5,
                                            stateFilePath(), settings.NoStateFile, validators_});
}

bool TMultipartHttpDownloader::saveState() {
  // Each save republishes these first, so a URL changed by a redirect or by adoptState reaches the
  // file.
  publishStateInfo();
  std::string problem;
  // On failure the reason is logged and false returned; Pause and fail go on regardless of it.
  if (store_->saveState(problem)) return true;
  display("SaveStatus-except:" + problem);
  return false;
}

}  // namespace kvr
