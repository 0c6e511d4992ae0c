// The acquisition of the product's setup: the download-info file (from the update server, or
// from the test file's override through a small downloader of its own), the resume rule for a
// setup left by an earlier run, and the setup download itself, which takes over the proxy the
// info download found. It owns both downloaders and tells its caller what happened through
// AcquisitionEvents; it never sees a window.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/event_loop.h"
#include "install/download_info.h"
#include "install/setup_failure.h"
#include "install/setup_outcome.h"
#include "install/transfer_watch.h"
#include "net/download/downloader.h"
#include "platform/machine.h"

namespace kvr {

struct AcquisitionServices {
  // Fetches the remote download-info file into text (the update server, with its backup hosts
  // under the list key "update"); false when nothing was fetched. It may wait on the network for
  // a long time, so it runs through runInBackground.
  std::function<bool(const std::string& url, std::string& text)> fetchDownloadInfo;
  // Runs work on a thread of its own (the request context's background threads); false when no
  // thread could be started. Absent: the work runs at once, on the caller's thread.
  std::function<bool(std::function<void()>)> runInBackground;
  // What the setup and test-override downloaders are created with.
  std::function<DownloaderServices()> downloaderServices;
  // The clock the transfer watch reads (absent: the system's).
  const Clock* clock = nullptr;
};

struct AcquisitionEvents {
  // The setup download is about to start: from now until its outcome it may be cancelled.
  std::function<void()> setupDownloadStarting;
  // Progress of the setup download, in percent of the file.
  std::function<void(double percentDone)> progress;
  // The setup download is waiting for data (nothing arrived for a few seconds: the downloader
  // waits, then reconnects), or data flows again.
  std::function<void(bool waiting)> waiting;
  // The setup download's outcome as DecideSetupDownloadAction judged it (kIgnore included, so
  // that the caller knows the download can no longer be cancelled); failureReason is a phrase
  // for the log when the action is kFail.
  std::function<void(SetupDownloadAction action, const std::string& failureReason)> outcome;
};

class SetupAcquisition {
 public:
  SetupAcquisition(Machine& machine, EventLoop& loop, AcquisitionServices services);
  ~SetupAcquisition();
  SetupAcquisition(const SetupAcquisition&) = delete;
  SetupAcquisition& operator=(const SetupAcquisition&) = delete;

  // Reads the MD5 of the earlier download, fetches the download-info file into downloadPath off
  // the loop's thread and then starts the setup download. The events may arrive before this
  // returns. Called again after a failure ("Try again"), it starts over with a fresh setup
  // downloader.
  void start(const std::string& downloadPath, AcquisitionEvents events);
  // The setup downloader's completion event (public so that a test can bring an outcome).
  void setupDownloadFinished(bool finished, int code, const std::string& fileName);

  // While the setup downloads (from startSetupDownload until its outcome reaches the caller).
  bool downloading() const { return downloading_; }
  // Pause and resume of the setup download (the Download page's cancel question). While paused,
  // an outcome that arrives (the MD5 verdict after the last byte, say) is held back and reaches
  // the caller only on resume: nothing runs the setup while the question is open.
  void pause();
  void resume();
  // The transfer watch's look at the clock (once a second while the setup downloads; public so
  // that a test can bring one).
  void checkTransfer();
  // Why the setup download failed, after an outcome that led to the failure page.
  const SetupFailure& failure() const { return failure_; }
  // No further event of the setup downloader reaches the caller.
  void detach();
  // Frees the setup downloader (finishing).
  void release();
  // After a successful installation: the download-info file, the setup and its state file go.
  void deleteFiles();

  const DownloadFiles& files() const { return files_; }
  // The MD5 that the state file of the earlier download recorded (read by start).
  const std::string& lastMD5() const { return lastMD5_; }
  const std::string& currMD5() const { return currMD5_; }
  const std::string& setupURL() const { return setupURL_; }
  TDownloader* setupDownloader() { return setupDownloader_.get(); }

 private:
  void startInfoDownloader(const std::string& url);
  // Fetches the remote download-info file off the loop's thread; saves it and goes on with the
  // setup download on the loop.
  void fetchRemoteInfo();
  // The second half of start: reads the download-info file, applies the resume rule, starts
  // the setup download.
  void startSetupDownload();
  // Why the setup download led to the failure page, in a phrase for the log and silent runs.
  std::string failureReason(bool finished, int code) const;
  // Frees a downloader on a later turn of the loop, never inside one of its own events.
  void retire(std::unique_ptr<TDownloader> downloader);
  void startWatch();
  void stopWatch();
  void setupProgress(std::int64_t bytes, double percent);
  std::chrono::steady_clock::time_point now() const;

  Machine& machine_;
  EventLoop& loop_;
  AcquisitionServices services_;
  AcquisitionEvents events_;
  std::string downloadPath_;
  DownloadFiles files_;
  std::unique_ptr<TDownloader> infoDownloader_;
  std::unique_ptr<TDownloader> setupDownloader_;
  std::string lastMD5_;
  std::string currMD5_;
  std::string setupURL_;
  bool downloading_ = false;
  bool paused_ = false;
  // The outcome that arrived while paused: (finished, code, file name).
  struct HeldOutcome {
    bool finished = false;
    int code = 0;
    std::string fileName;
  };
  std::optional<HeldOutcome> heldOutcome_;
  // Completions posted from other threads find out whether this acquisition is still there.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Counts the starts, so that a fetch begun by an earlier start is dropped when it ends.
  unsigned attempt_ = 0;
  SetupFailure failure_;
  TransferWatch watch_;
  EventLoop::TimerId watchTimer_ = 0;
};

}  // namespace kvr
