/*
 * Drives one file download through a replaceable MultipartEngine and reports its end through
 * OnFinished. Start has InitHttp build a fresh engine and open or create the target; when an MD5
 * is expected, the hash is fed from the engine's stored bytes or followed by a timer. Engine
 * events come back through AttachEvents, which ignores any engine that is no longer current. Each
 * completion leads to a verification, a restart through Redownload, a system-proxy fallback or a
 * failure report. An epoch counter and the weak alive_ token let posted callbacks drop themselves
 * once a newer attempt began or the downloader is gone.
 */
#include "net/download/downloader.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

#include "base/md5.h"
#include "base/system_text.h"
#include "net/download/downloader_md5.h"
#include "net/engine/download_state_file.h"
#include "net/http/socket_errors.h"

namespace kvr {

namespace {

// How often the timer tells the hash the engine's contiguous stored prefix, used only when the
// engine cannot hand over its writes.
constexpr std::chrono::milliseconds kMd5FollowInterval{25};

// The readable class name of an exception, for log lines.
std::string ClassName(const std::exception& error) {
  return readableTypeName(typeid(error));
}

// Errors are swallowed here: a file that cannot be removed stays, and a failed existence check
// reads as absent.
void RemoveFile(const std::filesystem::path& path) {
  std::error_code ignored;
  removeFile(path, ignored);
}

bool FileExists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

}  // namespace

// A code is looked up only among the texts of its own kind, finished or not; any other pairing
// gives "unknown result".
std::string DownloadResultText(bool finished, int code) {
  using namespace download_result;
  if (finished) {
    switch (code) {
      case kComplete:
        return "the file is complete";
      case kNotVerified:
        return "the MD5 did not match, or the server ignored ranges, after the last re-download";
      case kNoExpectedMd5:
        return "the file is complete but unverified: no expected MD5 was given";
    }
  } else {
    switch (code) {
      case kException:
        return "starting the transfer or handling its end raised an error";
      case kStalled:
        return "the transfer stalled";
      case kFailed:
        return "the transfer failed";
      case kFileFailed:
        return "the target file could not be opened or created";
      case kWriteFailed:
        return "the target file could not be written";
    }
  }
  return "unknown result";
}

// A few fixed codes have their own texts; otherwise clientErrorText is asked, and if it has
// nothing the text is "socket error " followed by the number.
std::string SocketErrorText(int code) {
  switch (code) {
    case 10051:
      return "network unreachable";
    case 10053:
      return "connection aborted";
    case 10054:
      return "connection reset";
    case 10060:
      return "connection timed out";
    case 10061:
      return "connection refused";
    case 10065:
      return "host unreachable";
  }
  if (std::string text = clientErrorText(code); !text.empty()) return text;
  return "socket error " + std::to_string(code);
}

// Marks the time spent inside an engine's event, so that engines retired meanwhile are freed only
// once no engine's handler is on the stack.
struct TDownloader::EventScope {
  // alive is copied on entry so the destructor can tell whether the owner was destroyed while the
  // handler ran.
  explicit EventScope(TDownloader& owner) : owner(owner), alive(owner.alive_) {
    ++owner.eventDepth_;
  }
  ~EventScope() {
    if (alive.expired()) return;  // the owner freed us from inside its event
    // Only the outermost scope frees retired engines; nested events only step the depth back down.
    if (--owner.eventDepth_ == 0 && !owner.retired_.empty()) owner.DestroyRetiredEngines();
  }
  TDownloader& owner;
  std::weak_ptr<bool> alive;
};

TDownloader::TDownloader(EventLoop& loop, DownloaderServices services)
    : loop_(loop), services_(std::move(services)), md5_(std::make_unique<DownloaderMd5>(loop)) {
  // The factory is required; openFile falls back to constructing a TargetFile directly.
  if (!services_.engineFactory) throw std::invalid_argument("TDownloader needs an engine factory");
  if (!services_.openFile) {
    services_.openFile = [](const std::filesystem::path& path, TargetFile::Mode mode) {
      return std::make_unique<TargetFile>(path, mode);
    };
  }
}

TDownloader::~TDownloader() {
  // The timer and engine are stopped first, so none of them calls back while members are being
  // torn down.
  StopMd5Follow();
  try {
    Stop();
  } catch (...) {
  }
  md5_.reset();
  // After this every posted task and every engine event sees the owner as gone.
  alive_.reset();
  if (eventDepth_ > 0) {
    // Destroyed from inside an engine's event: the engines go on the loop's next turn.
    auto engines =
        std::make_shared<std::vector<std::unique_ptr<MultipartEngine>>>(std::move(retired_));
    if (engine_) engines->push_back(std::move(engine_));
    // The task holds the only reference to these engines, so they are freed when the loop releases
    // it, outside the running handler.
    loop_.post([engines] {});
  }
}

std::filesystem::path TDownloader::HostPath(const std::string& fileName) const {
  // Without a hostPath service the name is used as it is.
  return services_.hostPath ? services_.hostPath(fileName) : std::filesystem::path(fileName);
}

void TDownloader::Log(const std::string& text) {
  if (!OnLog) return;
  try {
    OnLog(text);
  } catch (...) {
  }
}

bool TDownloader::SystemProxyFound(SystemProxy& proxy) {
  // The proxy is reset first, so a false return leaves it empty.
  proxy = SystemProxy{};
  return services_.getSystemProxy && services_.getSystemProxy(proxy);
}

void TDownloader::SetFileName(const std::string& path) {
  FileName = path;
  std::error_code ignored;
  const std::filesystem::path folder = HostPath(path).parent_path();
  // The parent folder is made now so the target can be created later; any error here is ignored
  // and shows up when the file is opened.
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
}

void TDownloader::SetNoStateFile(bool flag) {
  NoStateFile = flag;
  // A live engine gets the flag too, so the current attempt follows it.
  if (engine_) engine_->settings.NoStateFile = flag;
}

bool TDownloader::Start(const std::string& fileName, const std::string& url) {
  // Arguments shorter than two characters, empty ones included, keep the values already set, so
  // retries that call Start() restart the same file and URL.
  if (fileName.size() >= 2) SetFileName(fileName);
  if (url.size() >= 2) URL = url;
  if (FileName.empty()) throw std::invalid_argument("Save File Name is Empty!");
  if (URL.empty()) throw std::invalid_argument("URL is Empty!");

  // InitHttp reports its own failures, either by a posted report or by verifying a locked target.
  if (!InitHttp()) return false;
  stopped_ = false;
  try {
    engine_->Start();
  } catch (const std::exception& error) {
    Log("Unable to start download. " + FileName + " " + ClassName(error) + ": " + error.what() +
        "|ErrorCode:" + std::to_string(lastSystemErrorNumber()));
    failureCause_ = std::string("cannot start the transfer: ") + error.what();
    CloseFile();
    // The report is posted rather than sent at once, so the caller gets false before OnFinished
    // runs.
    PostReport(false, DownloadResult::kException);
    return false;
  }
  return true;
}

bool TDownloader::InitHttp() {
  // A previous engine is stopped, which saves its state, and then retired. The epoch bump drops
  // any outcome still on its way from the earlier attempt.
  if (engine_) {
    Stop();
    RetireEngine();
  }
  ++epoch_;
  finishNotified_ = false;
  completionDetached_ = false;
  verifying_ = false;
  md5_->cancel();

  std::unique_ptr<MultipartEngine> engine = services_.engineFactory();
  // A factory that returns null is a programming fault and is thrown, not reported.
  if (!engine) throw std::runtime_error("the engine factory made no engine");
  AttachEvents(*engine);
  const std::filesystem::path target = HostPath(FileName);
  const std::filesystem::path state = HostPath(stateFileNameOf(FileName));
  MultipartSettings& settings = engine->settings;
  settings.DownloadConfigMD5 = ExpectedMD5;
  settings.DefaultContentLength = DefaultContentLength;
  settings.MaxContentLength = MaxContentLength;
  settings.NoStateFile = NoStateFile;
  settings.URL = URL;
  settings.StateFileName = state.string();
  settings.PartCount = PartCount;
  settings.TimeOut = TimeOut;
  engine_ = std::move(engine);

  // Here both the state file and the target are deleted, so an attempt through a user proxy never
  // resumes.
  if (FProxyType == ptUserProxy) {
    // Every attempt through a user proxy starts over on one connection.
    engine_->settings.PartCount = 1;
    RemoveFile(state);
    RemoveFile(target);
  }

  // A transfer resumes only when both the state file and the target exist; otherwise the state
  // file is removed and the target is truncated.
  if (FileExists(state) && FileExists(target)) {
    std::error_code ignored;  // the counterpart of clearing a read-only attribute
    std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
    try {
      file_ = services_.openFile(target, TargetFile::Mode::OpenExisting);
    } catch (const std::exception& error) {
      Log("fmOpenWrite File Failed: " + FileName + "|" + error.what());
      failureCause_ = std::string("cannot open the target file: ") + error.what();
      // The file may be complete already (another process holds it): its MD5 decides.
      if (OnFinished) VerifyLockedTarget();
      return false;
    }
  } else {
    RemoveFile(state);
    try {
      file_ = services_.openFile(target, TargetFile::Mode::CreateTruncate);
    } catch (const std::exception& error) {
      Log("fmCreate File Failed: " + FileName + "|" + error.what());
      failureCause_ = std::string("cannot create the target file: ") + error.what();
      PostReport(false, DownloadResult::kFileFailed);
      return false;
    }
  }
  // The stream is handed over only after the file opened, so an engine whose open failed has no
  // stream.
  engine_->setFileStream(file_.get());
  ApplyProxy(*engine_);
  md5Tapped_ = false;
  // Hashing is only set up when checking is on and an expected digest is known; otherwise the
  // digest is never computed.
  if (CheckMD5 && !ExpectedMD5.empty()) {
    md5_->begin(target);
    // The engine hands over what it writes, and tells the stored prefix as it grows, so the
    // hash takes the bytes from memory and never waits to hear how far it may go.
    md5Tapped_ = engine_->setStoredBytesSink(md5_->sink());
    // Otherwise the hash follows the stored prefix closely, so little is left when the last
    // byte is in. (Told from here as well as by the engine, an older prefix read here could
    // arrive after a newer one and look like bytes written again.)
    StopMd5Follow();
    if (!md5Tapped_) {
      md5Follow_ = loop_.startTimer(
          kMd5FollowInterval,
          [this] {
            // The timer does nothing while stopped or verifying. NoteWrites runs first, so any
            // rewrite below the prefix is known before the prefix moves on.
            if (engine_ && !stopped_ && !verifying_) {
              NoteWrites();
              md5_->advance(engine_->contiguousPrefix());
            }
          },
          true);
    }
  }
  return true;
}

void TDownloader::NoteWrites() {
  // An engine that hands over its writes has told them already.
  const std::int64_t lowest = engine_->takeLowestWrite();
  if (!md5Tapped_) md5_->written(lowest);
}

void TDownloader::StopMd5Follow() {
  // A timer id of 0 means no timer is running.
  if (md5Follow_ != 0) loop_.stopTimer(md5Follow_);
  md5Follow_ = 0;
}

void TDownloader::ApplyProxy(MultipartEngine& engine) {
  MultipartSettings& settings = engine.settings;
  // Only the user proxy and the system proxy change settings; any other type leaves the engine's
  // proxy fields as they were made.
  if (FProxyType == ptUserProxy) {
    settings.ProxyAuth = ProxyAuthKind::Ntlm;
    settings.ProxyUsername = ProxyUser;
    settings.ProxyPassword = ProxyPassword;
    settings.Proxy = ProxyHost;
    settings.ProxyPort = ProxyPort;
    // The last field is the server password, which is never set; the proxy password stays out.
    Log("InitHttp(FProxyType = ptUserProxy) host:" + ProxyHost + ", port:" + ProxyPort +
        ", name:" + ProxyUser + ", pass:");
  } else if (FProxyType == ptWindowsIE) {
    settings.ProxyAuth = ProxyAuthKind::Ntlm;
    settings.ProxyUsername.clear();
    settings.ProxyPassword.clear();
    SystemProxy proxy;
    // When no system proxy is found the result is empty, so ProxyHost and ProxyPort become empty
    // and that is what the engine is given.
    SystemProxyFound(proxy);
    ProxyHost = proxy.host;
    ProxyPort = proxy.port;
    settings.Proxy = ProxyHost;
    settings.ProxyPort = ProxyPort;
    Log("InitHttp(FProxyType = ptWindowsIE) host:" + ProxyHost + ", port:" + ProxyPort);
  }
}

void TDownloader::AttachEvents(MultipartEngine& engine) {
  // An engine's events count only while it is the current one.
  const MultipartEngine* self = &engine;
  std::weak_ptr<bool> alive = alive_;
  // An event counts only while the downloader is alive and this engine is still engine_, so late
  // events from a retired engine do nothing.
  auto current = [this, alive, self] { return !alive.expired() && engine_.get() == self; };
  engine.OnDisplay = [this, current](const std::string& message, int code) {
    if (current()) Log(message + "|ErrorCode:" + std::to_string(code));
  };
  engine.OnShowStats = [this, current] {
    if (!current()) return;
    EventScope scope(*this);
    OnShowStats();
  };
  engine.OnCompleted = [this, current](const EngineCompletion& completion) {
    // completionDetached_ also drops completions that arrive after a final failure was reported.
    if (!current() || completionDetached_) return;
    EventScope scope(*this);
    OnHttpRequestDone(completion);
  };
  engine.OnTimeOut = [this, current] {
    if (!current()) return;
    EventScope scope(*this);
    OnTimeOut();
  };
}

void TDownloader::RetireEngine() {
  if (!engine_) return;
  // The file and the MD5 sink are detached before the engine is parked, so a retired engine can no
  // longer write into file_ or the hash.
  engine_->setFileStream(nullptr);
  engine_->setStoredBytesSink(nullptr);
  md5Tapped_ = false;
  retired_.push_back(std::move(engine_));
  DestroyRetiredEngines();
}

void TDownloader::DestroyRetiredEngines() {
  // Never inside an engine's own event: on a later turn of the loop, with no handler running.
  loop_.post([this, alive = std::weak_ptr<bool>(alive_)] {
    // While a handler is still running, the EventScope that ends it calls this again.
    if (alive.expired() || eventDepth_ > 0) return;
    retired_.clear();
  });
}

void TDownloader::Stop() {
  // Stop runs for good and as part of a restart; the engine saves its status so a later resume can
  // continue from the state file.
  stopped_ = true;
  StopMd5Follow();
  ++epoch_;  // an outcome still on its way is dropped
  verifying_ = false;
  md5_->cancel();
  if (engine_) {
    try {
      engine_->AbortAndSaveStatus();
    } catch (...) {
    }
  }
  try {
    CloseFile();
  } catch (const std::exception& error) {
    Log("Stop Exception: " + FileName + " " + ClassName(error) + ": " + error.what());
  }
}

void TDownloader::Pause() {
  try {
    if (engine_) engine_->Pause();
    // The engine is left paused without a stream; Resume reopens the file and hands it back.
    CloseFile();
  } catch (const std::exception& error) {
    Log("Pause Exception: " + FileName + "|" + ClassName(error) + ": " + error.what());
  }
}

void TDownloader::Resume() {
  // Resume acts only on an engine that is paused.
  if (!engine_ || !engine_->pauseFlag()) return;
  const std::filesystem::path target = HostPath(FileName);
  const std::filesystem::path state = HostPath(stateFileNameOf(FileName));
  if (NoStateFile || !FileExists(state) || !FileExists(target)) {
    // Nothing to continue from: the engine would find no parts and call it complete.
    Log("Resume: no state to continue from, starting again: " + FileName);
    Start();
    return;
  }
  try {
    file_ = services_.openFile(target, TargetFile::Mode::OpenExisting);
  } catch (const std::exception& error) {
    Log("Resume: fmOpenWrite File Failed: " + FileName + "|" + error.what());
    failureCause_ = std::string("cannot open the target file: ") + error.what();
    PostReport(false, DownloadResult::kFileFailed);
    return;
  }
  // stopped_ is cleared only after the file opened; on failure the downloader stays stopped and
  // the report is posted.
  stopped_ = false;
  engine_->setFileStream(file_.get());
  try {
    engine_->Resume();
  } catch (const std::exception& error) {
    Log("Resume Exception: " + FileName + "|" + ClassName(error) + ": " + error.what());
    failureCause_ = std::string("cannot resume the transfer: ") + error.what();
    CloseFile();
    PostReport(false, DownloadResult::kException);
  }
}

void TDownloader::RetryWithProxy() {
  // Counts as a re-download but does not check FMaxReDownCount.
  if (FProxyType == ptNoProxy) return;
  ++FReDownCount;
  Start();
}

bool TDownloader::Redownload(Restart how, std::initializer_list<std::string> lines) {
  // With FMaxReDownCount at 3, calls made at counts 0, 1 and 2 restart; the call at 3 returns
  // false and the caller reports.
  if (FReDownCount >= FMaxReDownCount) return false;
  for (const std::string& line : lines) Log(line);
  ++FReDownCount;
  // kResume keeps the target and state file; the other kinds stop, delete the target and begin
  // from nothing.
  if (how != Restart::kResume) {
    try {
      Stop();
    } catch (...) {
    }
    // Without the target, the next attempt also discards the state file.
    RemoveFile(HostPath(FileName));
    // PartCount stays at 1 for every later Start of this downloader.
    if (how == Restart::kFromScratchOnePart) PartCount = 1;
  }
  Start();
  return true;
}

std::int64_t TDownloader::GetContentLength() const {
  if (engine_) {
    // Only a positive length is remembered, so the last one known is still returned after the
    // engine is retired or reports 0.
    const std::int64_t length = engine_->stats().ContentLength;
    if (length > 0) {
      lastContentLength_ = length;
      return length;
    }
  }
  return lastContentLength_;
}

void TDownloader::NoteContentLength(std::int64_t length) {
  if (length > 0) lastContentLength_ = length;
}

std::int64_t TDownloader::Md5Hashed() const {
  return md5_->hashed();
}

void TDownloader::CloseFile() {
  if (engine_) engine_->setFileStream(nullptr);
  file_.reset();
}

void TDownloader::OnShowStats() {
  if (stopped_) return;
  // NoteContentLength keeps the length known between polls.
  const MultipartStats stats = engine_->stats();
  NoteContentLength(stats.ContentLength);
  if (CheckMD5 && !ExpectedMD5.empty() && !md5Tapped_) {
    // A part that started over from its start rewrites bytes that may have been hashed.
    NoteWrites();
    md5_->advance(engine_->contiguousPrefix());
  }
  // An exception from OnProgress is logged, so a faulty listener cannot end the transfer.
  if (!OnProgress) return;
  try {
    OnProgress(Tag, stats.TotalCount, stats.PercentDone, stats.CurrentSpeed, stats.ElapsedTime);
  } catch (const std::exception& error) {
    Log(std::string("TDownloader.OnHttpShowStatsEvent(except):") + error.what());
  }
}

void TDownloader::OnHttpRequestDone(const EngineCompletion& completion) {
  // Aborts and pauses report through other paths.
  if (engine_->abortFlag() || engine_->pauseFlag() || verifying_) return;
  try {
    // By the kind, never by the number: a probe answered 201 or 204 is no finished download.
    switch (completion.outcome) {
      case EngineOutcome::kComplete:
        OnAllPartsDone();
        return;
      case EngineOutcome::kPaused:
      case EngineOutcome::kAborted:
        return;
      case EngineOutcome::kRangesIgnored:
        OnRangesIgnored();
        return;
      case EngineOutcome::kWriteFailed:
        CloseFile();
        Log("Finished, write failed: " + completion.text + " " + FileName);
        failureCause_ = "cannot write the target file: " + completion.text;
        // Detached before Report, so a completion this engine sends later is ignored.
        completionDetached_ = true;
        Report(false, DownloadResult::kWriteFailed);
        return;
      case EngineOutcome::kConnectFailed:
      case EngineOutcome::kHttpStatus:
      case EngineOutcome::kNoLength:
      case EngineOutcome::kFailed:
        OnTransferFailed(completion);
        return;
    }
  } catch (const std::exception& error) {
    FailWithException("OnHttpRequestDone", error);
  }
}

// Shared end for exceptions in the completion paths: the file is closed, later completions are
// detached and an exception failure is reported.
void TDownloader::FailWithException(const char* where, const std::exception& error) {
  CloseFile();
  Log(std::string("TDownloader.") + where + "(except):" + error.what());
  failureCause_ = std::string("error at the end of the transfer: ") + error.what();
  completionDetached_ = true;
  Report(false, DownloadResult::kException);
}

void TDownloader::OnAllPartsDone() {
  Log("Finished: " + FileName);
  const MultipartStats stats = engine_->stats();
  NoteContentLength(stats.ContentLength);
  if (!CheckMD5) {
    CloseFile();
    // finishNotified_ keeps a complete result from being reported twice.
    if (!finishNotified_) Report(true, DownloadResult::kComplete);
    return;
  }
  if (ExpectedMD5.empty()) {
    CloseFile();
    Report(true, DownloadResult::kNoExpectedMd5);
    return;
  }

  // The digest of the file as stored: what was hashed while the parts arrived, plus the rest.
  // The parts are stopped, so the writes told here are the last ones.
  NoteWrites();
  // The size is read before CloseFile releases the file; without a file, -1 is passed on.
  const std::int64_t length = file_ ? file_->size() : -1;
  const std::filesystem::path target = HostPath(FileName);
  CloseFile();
  verifying_ = true;
  lastByteAt_ = std::chrono::steady_clock::now();
  md5Timing_ = {};
  // Each MD5 callback checks this epoch and verifying_, so a Stop or restart while hashing
  // silences it.
  const std::uint64_t epoch = epoch_;
  md5_->finish(target, length, [this, epoch, target, length](const DownloaderMd5::Result& first) {
    if (epoch != epoch_ || !verifying_) return;
    // A mismatch from a hash that partly ran during the transfer, and did not start over, is
    // checked again with a full pass before Redownload throws the file away; any other result goes
    // straight to the verdict.
    if (!SameMd5Text(first.md5, ExpectedMD5) && first.hashedBeforeEnd > 0 && !first.startedOver) {
      // Before a large download is thrown away, confirm the mismatch with a fresh full pass.
      md5_->finish(target, length, [this, epoch](const DownloaderMd5::Result& full) {
        if (epoch != epoch_ || !verifying_) return;
        // This confirming pass hashed nothing before the end, so it records 0 bytes and marks
        // itself as started over.
        md5Timing_ = {true,
                      full.length,
                      0,
                      full.fromMemory,
                      true,
                      std::chrono::steady_clock::now() - lastByteAt_,
                      full.writerWaits,
                      full.writerWaitsCutShort};
        OnMd5Verdict(full.md5);
      });
      return;
    }
    md5Timing_ = {true,
                  first.length,
                  first.hashedBeforeEnd,
                  first.fromMemory,
                  first.startedOver,
                  std::chrono::steady_clock::now() - lastByteAt_,
                  first.writerWaits,
                  first.writerWaitsCutShort};
    OnMd5Verdict(first.md5);
  });
}

// On a match, complete is reported. On a mismatch the download starts over from scratch while
// re-downloads remain; after that the result is reported as finished but not verified.
void TDownloader::OnMd5Verdict(const std::string& md5) {
  verifying_ = false;
  try {
    if (SameMd5Text(md5, ExpectedMD5)) {
      if (!finishNotified_) Report(true, DownloadResult::kComplete);
      return;
    }
    failureCause_ = "MD5 mismatch: expected " + ExpectedMD5 + ", got " + md5;
    if (Redownload(Restart::kFromScratch, {"CheckFileMD5: Failed: " + ExpectedMD5 + "|" + md5,
                                           "CheckFileMD5: Failed: " + FileName})) {
      return;
    }
    CloseFile();
    Report(true, DownloadResult::kNotVerified);
  } catch (const std::exception& error) {
    FailWithException("OnMd5Verdict", error);
  }
}

void TDownloader::VerifyLockedTarget() {
  const std::uint64_t epoch = epoch_;
  // Reached when an existing target cannot be opened. The whole file is hashed, and a matching
  // digest counts as a complete download.
  md5_->finish(HostPath(FileName), -1, [this, epoch](const DownloaderMd5::Result& result) {
    if (epoch != epoch_) return;
    if (!result.unreadable && SameMd5Text(result.md5, ExpectedMD5)) {
      if (!finishNotified_) Report(true, DownloadResult::kComplete);
    } else {
      // This extends the cause set in InitHttp, giving for example "cannot open the target file:
      // …, and its MD5 does not match".
      failureCause_ += ", and its MD5 does not match";
      Report(false, DownloadResult::kFileFailed);
    }
  });
}

void TDownloader::OnRangesIgnored() {
  const MultipartStats stats = engine_->stats();
  // snprintf cuts the line at 255 characters rather than overrunning the buffer.
  char line[256];
  std::snprintf(line, sizeof line,
                "TDownloader.OnHttpRequestDone(Restart): part:%d|conLen:%lld|totalLen:%lld|"
                "redownCount:%d|",
                engine_->partCount(), static_cast<long long>(stats.ContentLength),
                static_cast<long long>(stats.TotalCount), FReDownCount);
  Log(line);
  failureCause_ = "the server ignored ranges";
  // On one connection for good: this server does not serve ranges.
  if (Redownload(Restart::kFromScratchOnePart)) return;
  CloseFile();
  // Once re-downloads are used up, this is reported as finished but not verified rather than as a
  // failed transfer.
  Report(true, DownloadResult::kNotVerified);
}

void TDownloader::OnTransferFailed(const EngineCompletion& completion) {
  const int code = completion.code;
  const std::string& text = completion.text;
  // The file is closed before any restart, since Start opens it again through InitHttp.
  CloseFile();
  switch (completion.outcome) {
    case EngineOutcome::kConnectFailed:
      failureCause_ = SocketErrorText(code);
      break;
    case EngineOutcome::kHttpStatus:
      failureCause_ = "HTTP " + std::to_string(code) + (text.empty() ? "" : " " + text);
      break;
    case EngineOutcome::kNoLength:
      failureCause_ = "no content length in the reply";
      break;
    default:
      failureCause_ = text + " (" + std::to_string(code) + ")";
      break;
  }
  Log("Finished, error #" + std::to_string(code) + " " + text + " " + FileName + " ReCount: " +
      std::to_string(FReDownCount) + " MaxCount: " + std::to_string(FMaxReDownCount));
  // Resumes from the state file the old engine writes when it is stopped.
  if (Redownload(Restart::kResume)) return;
  SystemProxy proxy;
  // After the resume attempts are used up, a direct transfer with PercentDone below 0.1 gets one
  // more attempt through a system proxy that was found, counted past the limit.
  if (FProxyType == ptNoProxy && engine_->stats().PercentDone < 0.1 && SystemProxyFound(proxy)) {
    ++FReDownCount;
    FProxyType = ptWindowsIE;
    Start();
    return;
  }
  Log("Proxy Try Download Failed: " + FileName);
  if (FProxyType == ptNoProxy) {
    ++FReDownCount;
    FProxyType = ptWindowsIE;
  }
  completionDetached_ = true;
  // Both branches only log different texts; either way the result is a kFailed report.
  if (FReDownCount > FMaxReDownCount + 1) {
    Log("Try Download 5 Count Failed: " + FileName);
  } else {
    Log("FOnTryProxyFailed is null Try Download 4 Count Failed: " + FileName);
  }
  Report(false, DownloadResult::kFailed);
}

void TDownloader::OnTimeOut() {
  Log("OnTimeOut ->");
  failureCause_ = "stalled: no data for " + std::to_string(TimeOut) + " s";
  try {
    // A downloader that was already stopped reports the stall at once and does not retry.
    if (stopped_) {
      CloseFile();
      Report(false, DownloadResult::kStalled);
      return;
    }
    Log("Time Out FReDownCount: " + std::to_string(FReDownCount));
    Log("Time Out FMaxReDownCount: " + std::to_string(FMaxReDownCount));
    // A stall resumes from the saved state while re-downloads remain.
    if (Redownload(Restart::kResume, {"Time out ReDownload ->: " + FileName})) return;
    CloseFile();
    Log("Time out ReDownload 3 Count Failed!: " + FileName);
    Report(false, DownloadResult::kStalled);
  } catch (const std::exception& error) {
    Log(std::string("TDownloader.OnTimeOut(except):") + error.what());
    CloseFile();
    Report(false, DownloadResult::kStalled);
  }
}

void TDownloader::Report(bool finished, DownloadResult result) {
  // Reporting complete sets finishNotified_ even when no OnFinished listener is set.
  if (finished && result == DownloadResult::kComplete) finishNotified_ = true;
  if (!OnFinished) return;
  try {
    OnFinished(finished, static_cast<int>(result), Tag, FileName);
  } catch (const std::exception& error) {
    Log(std::string("TDownloader.OnFinished(except):") + error.what());
  }
}

void TDownloader::PostReport(bool finished, DownloadResult result) {
  // Deferred to the loop and dropped if the downloader is gone or epoch_ has moved. For example, a
  // failed Start posts at epoch 5; a new Start before the task runs makes it 6, and the old report
  // stays silent.
  loop_.post([this, alive = std::weak_ptr<bool>(alive_), epoch = epoch_, finished, result] {
    if (alive.expired() || epoch != epoch_) return;
    Report(finished, result);
  });
}

}  // namespace kvr
