// The installer session's way from "Install Now" to an installed product: the acquisition (the
// download-info file, then the setup download with its resume rule), the setup's progress on the
// Download page, the run of the setup with the wait that keeps the loop alive, the Finished page
// and finishing. It drives the window through ProgressView and reaches the network, the loop and
// the machine through the seams below, so silent runs, tests and the window share this code.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/progress_view.h"
#include "base/event_loop.h"
#include "i18n/language.h"
#include "install/download_info.h"
#include "install/installer_state.h"
#include "install/progress_model.h"
#include "install/setup_command_line.h"
#include "install/setup_outcome.h"
#include "net/downloader.h"
#include "platform/machine.h"
#include "platform/registry_store.h"

namespace kvr {

class TInstallerSession;

struct InstallFlowSeams {
  // Fetches the remote download-info file into text (the update server, with its backup hosts
  // under the list key "update"); false when nothing was fetched. Required for acquisitions.
  std::function<bool(const std::string& url, std::string& text)> fetchDownloadInfo;
  // What the setup and test-override downloaders are created with. Required for acquisitions.
  std::function<DownloaderServices()> downloaderServices;
  // Hands the accepted offers to the offer installer; the last step of finishing. Default:
  // nothing (no offers).
  std::function<void()> handOverOffers;
  // Ends the process with exit code 0. Default: the session's endProcess.
  std::function<void()> terminateProcess;
  // The product's desktop icon and taskbar options as the window holds them.
  std::function<bool()> desktopIconChecked;
  std::function<bool()> taskbarPinChecked;
  // Asks a Yes/No question (the notice dialog); true only after "Yes". Default: "No".
  std::function<bool(const std::string& question)> askQuestion;
  // One round of the setup wait (default: process pending loop work, then sleep 10 ms), and the
  // pause between animation steps (default: process pending loop work, then sleep 3 ms).
  std::function<void()> waitRound;
  std::function<void()> animationPause;
};

class TInstallFlow {
 public:
  TInstallFlow(TInstallerSession& session, Machine& machine, EventLoop& loop, ProgressView& view,
               InstallFlowSeams seams);
  ~TInstallFlow();
  TInstallFlow(const TInstallFlow&) = delete;
  TInstallFlow& operator=(const TInstallFlow&) = delete;

  // The session calls this once the Download page is on show: the download-info file, then the
  // setup download; in install-only mode the given setup runs at once.
  void StartAcquisition();
  // The second half: reads the download-info file, applies the resume rule, starts the setup.
  void StartSetupDownload();

  // The setup downloader's events.
  void OnSetupDownloadProgress(double percentDone);
  void OnSetupDownloadFinished(bool finished, int code, const std::string& fileName);

  // The Download page's close button. It is refused (false, nothing happens) except while the
  // setup itself downloads; otherwise the download is paused, the question asked, and "No"
  // resumes it. "Yes" ends the installer.
  bool CancelDownload();
  // The window is closing: every wait stops (the setup keeps running by itself).
  void SetClosing();

  // Finishing (the Finished page's close buttons and silent runs); ends the process.
  void Finish();
  // "Run Now" on the Finished page: finishing that starts the product.
  void RunNow();

  // For tests and the window.
  const std::string& CurrMD5() const { return currMD5_; }
  const std::string& SetupURL() const { return setupURL_; }
  TDownloader* SetupDownloader() { return setupDownloader_.get(); }
  int BarPosition() const { return barPosition_; }
  bool FinishedPageShown() const { return finishedPageShown_; }
  bool FinishedPageSuccess() const { return finishedPageSuccess_; }
  bool SetupRunning() const { return setupRunning_; }

 private:
  void startInfoDownloader(const std::string& url);
  void runDownloadedSetup(bool verified);
  void runInstallOnly();
  void route(SetupDownloadAction action);
  // Why the setup download led to the failure page, in a phrase for the log and silent runs.
  std::string downloadFailureReason(bool finished, int code) const;
  // The setup ran (or, when notStarted names it, could not start) and left no mark: the earlier
  // mark comes back, the failure is reported and the failure page follows.
  void setupFailed(const std::string& notStarted);
  void showFinished(bool success);
  void animateTo(int target);
  void showBar(int position, int percent);
  void taskbar(int position, int total);
  std::string progressText(int percent) const;
  bool closing() const;
  std::string composeCommandLine(SetupRunKind kind) const;
  // Frees a downloader on a later turn of the loop, never inside one of its own events.
  void retire(std::unique_ptr<TDownloader> downloader);

  TInstallerSession& session_;
  Machine& machine_;
  EventLoop& loop_;
  ProgressView& view_;
  InstallFlowSeams seams_;
  DownloadFiles files_;

  std::unique_ptr<TDownloader> infoDownloader_;
  std::unique_ptr<TDownloader> setupDownloader_;
  TInstallProgressTimer installTimer_;
  std::string currMD5_;
  std::string downloadFailure_;
  // The "InstallFinished" value found before the setup ran; put back when the run fails.
  std::optional<RegistryValue> previousMark_;
  std::string setupURL_;
  int barPosition_ = 0;
  // From StartSetupDownload until the setup download's outcome arrives.
  bool setupDownloading_ = false;
  bool setupRunning_ = false;
  bool finishedPageShown_ = false;
  bool finishedPageSuccess_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kvr
