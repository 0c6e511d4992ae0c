// The installer window's page flow: one state machine, free of any window toolkit, that the
// window (or, without one, the headless views of silent runs and tests) drives with the user's
// events and that moves the window from page to page. Every page change goes through moveTo,
// along the moves of installer_page.h. The flow calls the services below it: the acquisition of
// the setup (install/setup_acquisition.h), the setup run (install/setup_run.h) and finishing
// (install/finish_decision.h); the offers reach it through the seams.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/download_page_bar.h"
#include "app/installer_page.h"
#include "app/installer_run.h"
#include "app/progress_view.h"
#include "app/views.h"
#include "base/event_loop.h"
#include "install/finish_decision.h"
#include "install/setup_acquisition.h"
#include "install/setup_command_line.h"
#include "install/setup_run.h"
#include "platform/machine.h"

namespace kvr {

// The parts of the flow that other components provide; each may be left empty.
struct PageFlowSeams {
  // The recommendation controller's answers and posts. Defaults: no offers, nothing posted.
  std::function<bool()> hasWelcomeOffers;
  std::function<bool()> hasOfferPages;
  std::function<void(bool terminateAfter)> postWelcomeStat;
  std::function<void(bool terminateAfter)> postInstallingStat;
  // Puts the next offer page on show; false when none is left.
  std::function<bool()> showNextOfferPage;
  // Hands the accepted offers to the offer installer; the last step of finishing.
  std::function<void()> handOverOffers;
  // Asks a Yes/No question (the notice dialog); true only after "Yes". Default: "No".
  std::function<bool(const std::string& question)> askQuestion;
  // One round of the setup wait (default: process pending loop work, then sleep 10 ms), and the
  // pause between animation steps (default: process pending loop work, then sleep 3 ms).
  std::function<void()> waitRound;
  std::function<void()> animationPause;
  // The language box chose another language (its product spelling): the recommendation
  // controller and the welcome frame follow it.
  std::function<void(const std::string& productSpelling)> languageChanged;
  // How long a run that left with a statistic still being posted waits, hidden, for the post to
  // end it before it ends by itself.
  std::chrono::milliseconds hiddenExitDelay{std::chrono::seconds(20)};
};

class InstallerPageFlow {
 public:
  // acquisition: the setup's acquisition; nullptr in a build that fetches nothing (the run then
  // ends when the download would start).
  InstallerPageFlow(InstallerRun& run, Machine& machine, EventLoop& loop, MainWindowView& window,
                    LoadingView& loading, ProgressView& progress, SetupAcquisition* acquisition,
                    PageFlowSeams seams = {});
  ~InstallerPageFlow();
  InstallerPageFlow(const InstallerPageFlow&) = delete;
  InstallerPageFlow& operator=(const InstallerPageFlow&) = delete;

  // After the start-up: a silent run presses "Install Now" at once; otherwise the loading
  // window comes first (when the appended data asks for it), then the window on its Main page.
  void open();

  // Main page: "Install Now" (the light destination check) and "Customize...".
  void installNow();
  void customize();
  // Options page: "Install" (the full destination check), "Back" and "Browse...".
  void install();
  void back();
  void browseForFolder();
  // Recom page: the offer page was answered; "Yes" starts the download at once.
  void offerPageDone(bool accepted);

  // Download page: progress of the setup download.
  void setupDownloadProgress(double percentDone);
  // Download page: the close button. It is refused (false, nothing happens) except while the
  // setup itself downloads; otherwise the download is paused, the question asked, and "No"
  // resumes it. "Yes" ends the installer.
  bool cancelDownload();

  // Finished page: its close buttons (and silent runs) finish; "Run Now" also starts the
  // product. Both end the process.
  void finish();
  void runNow();
  // Finished page after a failure: "Try again" goes back to the Download page and starts the
  // acquisition (or the given setup) over. Refused (false) on any other page.
  bool retry();

  // The window is closing: every wait stops (the setup keeps running by itself).
  void windowClosing();

  // A close button of any page, or an offer page's close: the Download page asks to cancel the
  // download, the Finished page finishes, the other pages ask whether to leave.
  void requestClose();
  // Every attempt to close the window, a close button's or the system's (taskbar, Alt+F4). True
  // when the window may simply close (a system close: the run then ends normally); otherwise the
  // window stays, or the run ends here or once the statistic it posted is through.
  bool queryClose();

  // The language box: the entry at index becomes the language of every window and text.
  void changeLanguage(int index);
  // The licence line: link 0 opens the EULA, link 1 the privacy page, in the browser.
  void openLicenseLink(int link);

  InstallerPage page() const { return page_; }
  bool setupRunning() const { return setupRun_.running(); }
  int barPosition() const { return bar_.position(); }
  // The data appended to FSetupFile, read by open (interactive mode only).
  const std::string& appendedData() const { return appendedData_; }

 private:
  // The one place where the page changes.
  bool moveTo(InstallerPage to);

  bool hasWelcomeOffers() const;
  void proceed();
  void showNextOfferPage();
  void startDownload();
  void startAcquisition();
  void invalidPathNotice(const std::string& value);

  void setupDownloadEnded(SetupDownloadAction action, const std::string& failureReason);
  void route(SetupDownloadAction action);
  void runDownloadedSetup(bool verified);
  void runInstallOnly();
  std::string composeCommandLine(SetupRunKind kind) const;
  SetupRunRequest runRequest(const std::string& setupFile, SetupRunKind kind) const;
  // The setup ran (or, when notStarted names it, could not start) and left no mark.
  void setupFailed(const std::string& notStarted);
  void showFinished(bool success);
  bool closing() const;

  InstallerRun& run_;
  Machine& machine_;
  EventLoop& loop_;
  MainWindowView& window_;
  LoadingView& loading_;
  ProgressView& progress_;
  SetupAcquisition* acquisition_;
  PageFlowSeams seams_;
  SetupRun setupRun_;
  DownloadPageBar bar_;

  InstallerPage page_ = InstallerPage::kMain;
  std::string appendedData_;
  std::string downloadFailure_;
  SetupFailure failure_;
  FinishedPageDecision finishedPage_;
  bool finishedSuccess_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kvr
