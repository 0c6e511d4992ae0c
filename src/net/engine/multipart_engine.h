// The transfer engine's face towards its one user, the download controller. An interface so that
// the controller's retry policy can be tested against scripted engines.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace kvr {

class StoredBytesSink;
class TargetFile;

enum class ProxyAuthKind { None, Basic, Ntlm, Digest };

struct MultipartSettings {
  std::string URL;
  std::string Proxy;
  std::string ProxyPort;
  std::string ProxyUsername;
  std::string ProxyPassword;
  ProxyAuthKind ProxyAuth = ProxyAuthKind::None;
  int PartCount = 1;
  std::string StateFileName;
  std::string DownloadConfigMD5;
  std::int64_t DefaultContentLength = 0;
  std::int64_t MaxContentLength = 0;  // a larger announced length fails at once; 0: no limit
  bool NoStateFile = false;
  unsigned TimeOut = 30;  // stall limit in seconds
};

// Completion codes of OnRequestDone beyond HTTP statuses and the client's error codes. The
// first three have the numbers of HTTP statuses (logs and callers know them so); the kind of a
// completion (EngineOutcome) tells them apart from a server's reply.
namespace engine_code {
inline constexpr int kOk = 200;  // all parts done / nothing left to fetch
inline constexpr int kAborted = 503;
inline constexpr int kPaused = 204;
inline constexpr int kRangesIgnored = -1001;  // a ranged request was answered with the whole file
inline constexpr int kWriteFailed = -1002;    // the target file could not be written (disk full)
inline constexpr int kNoLength = -1003;       // probe ended with 200 but no usable length
inline constexpr int kChanged = -1004;        // the resource kept changing while it was fetched
inline constexpr int kTooLarge = -1005;       // the announced length is beyond MaxContentLength
}  // namespace engine_code

// What ended a run. The number that comes with it may be one of the engine's own codes, an HTTP
// status or a socket error number, and those overlap, so the kind decides what it means.
enum class EngineOutcome {
  kComplete,       // every part is stored, or a resume found nothing left (kOk)
  kPaused,         // after Pause (kPaused)
  kAborted,        // after AbortAndSaveStatus or a stall (kAborted)
  kConnectFailed,  // the probe got no reply: a socket error number
  kHttpStatus,     // the probe was answered with a status other than 200: that status
  kNoLength,       // kNoLength
  kRangesIgnored,  // kRangesIgnored
  kWriteFailed,    // kWriteFailed
  kFailed,         // another failure of the engine's own; code and text say which
};

struct EngineCompletion {
  EngineOutcome outcome = EngineOutcome::kFailed;
  int code = 0;      // as OnRequestDone reports it
  std::string text;  // as OnRequestDone reports it
};

struct MultipartStats {
  std::int64_t ContentLength = 0;
  std::int64_t TotalCount = 0;  // bytes stored so far
  double ElapsedTime = 0;       // days
  double CurrentSpeed = 0;      // kilobits per second
  double PercentDone = 0;       // 0..100
};

class MultipartEngine {
 public:
  virtual ~MultipartEngine() = default;

  MultipartSettings settings;

  // Events; each optional. Always delivered from the event loop, never from inside a call. A
  // completion or stall of a run that Resume or Start has since replaced is never delivered.
  std::function<void(const std::string& message, int code)> OnDisplay;
  std::function<void()> OnShowStats;
  std::function<void(int code, const std::string& text)> OnRequestDone;
  // The same completion with its kind; fired right after OnRequestDone.
  std::function<void(const EngineCompletion& completion)> OnCompleted;
  std::function<void()> OnTimeOut;

  // The open target file, owned by the controller; nullptr detaches it.
  virtual void setFileStream(TargetFile* file) = 0;

  virtual void Start() = 0;  // throws std::out_of_range("PartCount must be positive")
  virtual void Pause() = 0;  // throws std::runtime_error when StateFileName is empty
  virtual void Resume() = 0;
  virtual void AbortAndSaveStatus() = 0;
  virtual void SaveStatus() = 0;

  virtual MultipartStats stats() const = 0;
  virtual bool abortFlag() const = 0;
  virtual bool pauseFlag() const = 0;
  // Parts in use after the probe (1 when the server cannot do ranges).
  virtual int partCount() const = 0;
  // Length of the leading run of the file that is completely stored; lets the owner hash the
  // file while the parts arrive.
  virtual std::int64_t contiguousPrefix() const = 0;
  // The lowest file offset written since the last call, or kNoWrite. A write counts once its
  // bytes are in the file. A part that starts over from its start writes below the stored
  // prefix again, so whatever the owner read of the file from there on may have changed.
  static constexpr std::int64_t kNoWrite = std::numeric_limits<std::int64_t>::max();
  virtual std::int64_t takeLowestWrite() = 0;
  // Tells sink (null: nobody) of every later write to the file as it happens; false when this
  // engine cannot, and then takeLowestWrite is the way to hear of them.
  virtual bool setStoredBytesSink(std::shared_ptr<StoredBytesSink> sink) {
    (void)sink;
    return false;
  }
};

using MultipartEngineFactory = std::function<std::unique_ptr<MultipartEngine>()>;

}  // namespace kvr
