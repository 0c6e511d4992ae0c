// TDownloader: the download controller the installer fetches files with (the setup, the
// test-override download-info file, the recommendation archive). Each attempt drives one transfer
// engine; around it the controller handles the target file, the retry and re-download policy, the
// MD5 check of the finished file, a fall-back to the system proxy, an explicit user proxy, pause
// and resume, and reports progress and the outcome to its owner.
//
// Loop thread only. Every event reaches the owner from the event loop, never from inside one of
// the owner's own calls, so an owner may call Start, Stop, Pause, Resume and RetryWithProxy from
// inside an event. It must not destroy the object from inside an event: it detaches the events
// and destroys it on a later turn of the loop.
//
// Outcomes of OnFinished (finished, code):
//   true   0  the file is complete, and matches ExpectedMD5 when CheckMD5 is set; this includes a
//             target that could not be opened for writing but already has the expected MD5
//   true   4  the MD5 still did not match, or the server still ignored ranges, after the last
//             re-download; the file is closed and left on disk (not a usable file)
//   true   6  CheckMD5 is set but ExpectedMD5 is empty: complete but unverified
//   false -1  starting the engine raised an error, or handling its completion did
//   false  1  the transfer stalled after the last re-download, or after Stop
//   false  2  the transfer failed after the last re-download and, where it applied, the attempt
//             through the system proxy
//   false  5  the target file could not be opened or created (and, for an existing file, its MD5
//             does not match)
//   false  7  the target file could not be written (disk full); retrying cannot help, so this is
//             final at once. Added to the codes above, which stay as they were.
// Owners treat (true, 0) as success. The target file is never deleted on a final failure.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/event_loop.h"
#include "net/engine/multipart_engine.h"
#include "net/engine/target_file.h"
#include "net/http/system_proxy.h"

namespace kvr {

class DownloaderMd5;

enum TProxyType { ptNoProxy = 0, ptWindowsIE = 1, ptUserProxy = 2 };

// The final outcomes of an attempt. Their numbers are the codes OnFinished reports (see the
// table above); the controller hands them over as numbers only there.
enum class DownloadResult : int {
  kComplete = 0,
  kNotVerified = 4,
  kNoExpectedMd5 = 6,
  kException = -1,
  kStalled = 1,
  kFailed = 2,
  kFileFailed = 5,
  kWriteFailed = 7,
};

// The codes as OnFinished reports them, for owners comparing a reported code.
namespace download_result {
inline constexpr int kComplete = static_cast<int>(DownloadResult::kComplete);
inline constexpr int kNotVerified = static_cast<int>(DownloadResult::kNotVerified);
inline constexpr int kNoExpectedMd5 = static_cast<int>(DownloadResult::kNoExpectedMd5);
inline constexpr int kException = static_cast<int>(DownloadResult::kException);
inline constexpr int kStalled = static_cast<int>(DownloadResult::kStalled);
inline constexpr int kFailed = static_cast<int>(DownloadResult::kFailed);
inline constexpr int kFileFailed = static_cast<int>(DownloadResult::kFileFailed);
inline constexpr int kWriteFailed = static_cast<int>(DownloadResult::kWriteFailed);
}  // namespace download_result

// What a (finished, code) pair means, in a short English phrase for logs and command lines.
std::string DownloadResultText(bool finished, int code);

// Words for the error number of a failed exchange (the socket numbering of the request layer and
// the engine): "connection refused", "host name not found", "bad reply header", ...
std::string SocketErrorText(int code);

// What the controller needs from its surroundings. Tests replace each part.
struct DownloaderServices {
  // Creates the engine of one attempt. Required.
  MultipartEngineFactory engineFactory;
  // The system proxy for "Http"; false when none is set. Absent: never a system proxy.
  std::function<bool(SystemProxy& proxy)> getSystemProxy;
  // Opens or creates the target file; throws std::system_error on failure. Absent: TargetFile.
  std::function<std::unique_ptr<TargetFile>(const std::filesystem::path&, TargetFile::Mode)>
      openFile;
  // Maps FileName to the local file system (for Windows paths of the emulated machine).
  // Absent: FileName is a local path.
  std::function<std::filesystem::path(const std::string& fileName)> hostPath;
};

class TDownloader {
 public:
  TDownloader(EventLoop& loop, DownloaderServices services);
  // Runs Stop and frees the engine; no event follows.
  ~TDownloader();
  TDownloader(const TDownloader&) = delete;
  TDownloader& operator=(const TDownloader&) = delete;

  // --- Settings, set before Start ---
  int PartCount = 4;  // in user-proxy mode the engine gets 1; 1 for good once ranges are ignored
  int FMaxReDownCount = 3;  // re-downloads allowed before giving up
  int FReDownCount = 0;     // re-downloads done; never reset by the object itself
  bool CheckMD5 = false;
  std::string ExpectedMD5;  // hexadecimal, any case; also kept in the state file
  std::string URL;
  std::string FileName;  // the state file is FileName + ".dat"
  bool NoStateFile = false;
  std::int64_t DefaultContentLength = 0;
  // A resource announced larger than this fails before anything is stored; 0: no limit.
  std::int64_t MaxContentLength = 0;
  TProxyType FProxyType = ptNoProxy;
  std::string ProxyHost, ProxyPort;      // filled from the system in ptWindowsIE mode
  std::string ProxyUser, ProxyPassword;  // ptUserProxy mode only
  int Tag = 0;
  unsigned TimeOut = 30;  // the engine's stall limit in seconds

  // --- Events ---
  // Bytes received, percent done, speed in kilobits per second, elapsed time in days.
  std::function<void(int tag, std::int64_t bytes, double percent, double speed, double elapsed)>
      OnProgress;
  std::function<void(bool finished, int code, int tag, const std::string& fileName)> OnFinished;
  std::function<void(const std::string& text)> OnLog;

  // --- Operations ---
  // Starts an attempt. An argument of 2 or more characters replaces the stored value, an empty
  // one keeps it. Throws std::invalid_argument "Save File Name is Empty!" or "URL is Empty!"
  // when there is no value. True when the engine was started; otherwise the outcome follows
  // through OnFinished.
  bool Start(const std::string& fileName = {}, const std::string& url = {});
  void SetFileName(const std::string& path);  // also creates its folder, ignoring errors
  void SetNoStateFile(bool flag);
  // Aborts the transfer, writes the state file and closes the target. No event follows.
  void Stop();
  void Pause();
  // Continues a paused transfer; when the state or the target file is gone, starts afresh.
  void Resume();
  // Starts again through the proxy the owner has set (not in ptNoProxy mode).
  void RetryWithProxy();
  // The engine's content length if known, else the last one this controller knew (0 at first).
  std::int64_t GetContentLength() const;
  void CloseFile();

  // How the last MD5 verdict was reached, for diagnostics and benchmarks.
  struct Md5Timing {
    bool measured = false;
    std::int64_t length = 0;           // bytes hashed
    std::int64_t hashedBeforeEnd = 0;  // hashed while the parts were still arriving
    std::int64_t fromMemory = 0;       // taken from the bytes in hand, not read back
    bool fullPass = false;             // the prefix hash was not usable; the file was read anew
    std::chrono::steady_clock::duration delay{};  // from the last byte to the verdict
    int writerWaits = 0;                          // times the transfer was held back for the hash
    int writerWaitsCutShort = 0;                  // of those, ended by the time limit
  };
  const Md5Timing& LastMd5Timing() const { return md5Timing_; }
  // Bytes of the file the running MD5 has taken in so far (0 when none is running).
  std::int64_t Md5Hashed() const;
  // Why the last failed attempt failed, in words: "HTTP 404 Not Found", "connection refused",
  // "host name not found", "stalled: no data for 30 s", "MD5 mismatch: ...". Empty while no
  // attempt of this object has failed.
  const std::string& FailureCause() const { return failureCause_; }

 private:
  struct EventScope;

  bool InitHttp();
  void ApplyProxy(MultipartEngine& engine);
  void AttachEvents(MultipartEngine& engine);
  void RetireEngine();
  void DestroyRetiredEngines();

  void OnHttpRequestDone(const EngineCompletion& completion);
  void OnAllPartsDone();
  void OnRangesIgnored();
  void OnTransferFailed(const EngineCompletion& completion);
  void OnMd5Verdict(const std::string& md5);
  void OnTimeOut();
  void OnShowStats();
  void VerifyLockedTarget();

  // How a re-download starts: resuming from the state file, or from nothing (the target and with
  // it the state file removed), optionally on one connection for good.
  enum class Restart { kResume, kFromScratch, kFromScratchOnePart };
  // The re-download policy: while re-downloads remain, logs lines, counts one and starts again;
  // false when none remain.
  bool Redownload(Restart how, std::initializer_list<std::string> lines = {});
  // The end of an attempt whose handling raised: the file closed, the error logged under where,
  // and the outcome reported.
  void FailWithException(const char* where, const std::exception& error);
  void NoteContentLength(std::int64_t length);

  void Log(const std::string& text);
  bool SystemProxyFound(SystemProxy& proxy);
  std::filesystem::path HostPath(const std::string& fileName) const;
  // Reports an outcome now (from an engine event) or on the loop's next turn (from an owner's
  // call); a later Stop or Start drops a posted outcome.
  void Report(bool finished, DownloadResult result);
  void PostReport(bool finished, DownloadResult result);

  EventLoop& loop_;
  DownloaderServices services_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::unique_ptr<MultipartEngine> engine_;
  std::vector<std::unique_ptr<MultipartEngine>> retired_;  // freed on a later turn of the loop
  std::unique_ptr<TargetFile> file_;
  std::unique_ptr<DownloaderMd5> md5_;
  EventLoop::TimerId md5Follow_ = 0;  // moves the MD5 follower on while parts arrive
  void StopMd5Follow();
  void NoteWrites();  // tells md5_ of writes it has not heard of
  Md5Timing md5Timing_;
  std::string failureCause_;
  // The last content length an engine of this controller reported; it outlives the engine.
  mutable std::int64_t lastContentLength_ = 0;

  std::uint64_t epoch_ = 0;  // bumped by every attempt and by Stop; stale events are dropped
  int eventDepth_ = 0;       // > 0 while an engine event is being handled
  bool stopped_ = false;
  bool finishNotified_ = false;
  bool completionDetached_ = false;
  bool verifying_ = false;
  bool md5Tapped_ = false;  // the engine hands its writes to md5_ itself
  std::chrono::steady_clock::time_point lastByteAt_;
};

}  // namespace kvr
