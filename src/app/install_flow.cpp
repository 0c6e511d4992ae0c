/*
 * Drives the installer from getting the setup to the Finished page. StartAcquisition may fetch the
 * download-info file, StartSetupDownload reads its MD5 and URL and starts the setup downloader,
 * and the downloader's outcome becomes an action that route runs on the loop's next turn. A setup
 * run clears the install-finished mark first and counts as a success only if the mark is there
 * afterwards; setupFailed puts the earlier mark back. Work that may free a downloader whose event
 * is on the stack is posted to the loop, and each posted task locks a weak pointer to alive_ and
 * does nothing once the flow is gone.
 */
#include "app/install_flow.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "app/installer_session.h"
#include "app/window_texts.h"
#include "base/atomic_file.h"
#include "i18n/language_choice.h"
#include "install/attribution.h"
#include "install/install_mark.h"
#include "install/installer_shortcut.h"
#include "install/setup_process.h"
#include "install/unverified_setup.h"
#include "install/windows_files.h"
#include "platform/debug_trace.h"

namespace kvr {

namespace {

constexpr std::chrono::milliseconds kAnimationSleep{3};
constexpr std::string_view kCancelQuestionDefault =
    "Are you sure to cancel the installation of %s?";

}  // namespace

TInstallFlow::TInstallFlow(TInstallerSession& session, Machine& machine, EventLoop& loop,
                           ProgressView& view, InstallFlowSeams seams)
    : session_(session),
      machine_(machine),
      loop_(loop),
      view_(view),
      seams_(std::move(seams)),
      installTimer_(loop, [this](int position, int percent) { showBar(position, percent); }) {
  // Both defaults are filled here, so later code calls waitRound and animationPause without
  // checking for empty.
  if (!seams_.waitRound) seams_.waitRound = LoopWaitRound(loop_);
  if (!seams_.animationPause) {
    seams_.animationPause = [this] {
      loop_.processPending();
      std::this_thread::sleep_for(kAnimationSleep);
    };
  }
}

TInstallFlow::~TInstallFlow() {
  *alive_ = false;
  // Clears both downloaders' callbacks before the members are destroyed, so no event they raise
  // while being torn down reaches this flow.
  for (TDownloader* downloader : {infoDownloader_.get(), setupDownloader_.get()}) {
    if (!downloader) continue;
    downloader->OnProgress = nullptr;
    downloader->OnFinished = nullptr;
  }
}

// --- Acquisition ----------------------------------------------------------------------------

void TInstallFlow::StartAcquisition() {
  TInstallerState& state = session_.state();
  // Set before anything else: every later step takes its paths from files_.
  files_ = downloadFiles(state.FDownloadPath);
  createFolderTree(machine_, state.FInstallPath);
  // Install-only mode skips the download; runInstallOnly takes over.
  if (state.FInnoSetupMode) {
    runInstallOnly();
    return;
  }

  barPosition_ = 0;
  view_.showProgress(0, progressText(0));
  // The MD5 of the last download, read from the state file, is compared later by CheckSetupMD5
  // with the one the new info file announces.
  state.FLastMD5 = ReadLastMD5(machine_.hostPath(files_.stateFile),
                               static_cast<unsigned>(machine_.ansiCodePage()));
  std::error_code ignored;
  // A stale info file is removed so that only a fresh one supplies the MD5 and URL; a failed
  // removal is ignored.
  std::filesystem::remove(machine_.hostPath(files_.infoFile), ignored);
  createFolderTree(machine_, state.FDownloadPath);

  const std::string sptUrl = ReadTestValue(machine_.hostPath(files_.testFile), kTestSptUrlKey);
  // A usable test URL replaces the remote fetch, and the setup download then starts from the info
  // downloader's completion instead of below.
  if (TestValueUsable(sptUrl)) {
    startInfoDownloader(sptUrl);
    return;
  }
  // Any failure to fetch or save is only traced, and the setup download still starts; without an
  // info file it uses the built-in URL.
  try {
    std::string text;
    // Without a fetch seam nothing is fetched.
    if (seams_.fetchDownloadInfo && seams_.fetchDownloadInfo(DownloadInfoRemoteUrl(), text)) {
      std::error_code error;
      if (!writeFileAtomically(machine_.hostPath(files_.infoFile), text, error)) {
        debugTrace("the download-info file could not be saved: " + error.message());
      }
    }
  } catch (const std::exception& error) {
    debugTrace(std::string("download-info fetch: ") + error.what());
  }
  StartSetupDownload();
}

void TInstallFlow::startInfoDownloader(const std::string& url) {
  if (!infoDownloader_) {
    infoDownloader_ = std::make_unique<TDownloader>(loop_, seams_.downloaderServices());
  }
  infoDownloader_->PartCount = 2;
  infoDownloader_->SetNoStateFile(true);
  // The outcome does not matter: success or failure, the setup download starts next.
  infoDownloader_->OnFinished = [this](bool, int, int, const std::string&) {
    StartSetupDownload();
  };
  try {
    // A successful start returns here; its completion later calls StartSetupDownload.
    if (infoDownloader_->Start(files_.infoFile, url)) return;
  } catch (const std::exception& error) {
    // An exception bypasses OnFinished, so the setup download is started here instead.
    debugTrace(std::string("download-info override: ") + error.what());
    StartSetupDownload();
  }
  // A start that failed reports through OnFinished, which goes on with the setup.
}

void TInstallFlow::StartSetupDownload() {
  TInstallerState& state = session_.state();
  // The close button stays enabled for the download phase only; OnSetupDownloadFinished disables
  // it again.
  view_.setDownloadCloseEnabled(true);
  loop_.processPending();

  const unsigned codePage = static_cast<unsigned>(machine_.ansiCodePage());
  currMD5_ = ReadDownloadInfoMD5(machine_.hostPath(files_.infoFile), codePage);
  setupURL_ = ReadDownloadInfoUrl(machine_.hostPath(files_.infoFile), codePage);
  CheckSetupMD5(machine_, state.FLastMD5, currMD5_, files_.setupFile);

  if (!setupDownloader_) {
    setupDownloader_ = std::make_unique<TDownloader>(loop_, seams_.downloaderServices());
  }
  // The downloaded file must match the announced MD5; a test MD5 below may replace it.
  setupDownloader_->CheckMD5 = true;
  setupDownloader_->ExpectedMD5 = currMD5_;
  // The info downloader's proxy settings are copied to the setup download before the info
  // downloader is retired.
  if (infoDownloader_) {
    setupDownloader_->FProxyType = infoDownloader_->FProxyType;
    setupDownloader_->ProxyHost = infoDownloader_->ProxyHost;
    setupDownloader_->ProxyPort = infoDownloader_->ProxyPort;
    setupDownloader_->ProxyUser = infoDownloader_->ProxyUser;
    setupDownloader_->ProxyPassword = infoDownloader_->ProxyPassword;
    // This may run inside the info downloader's own completion event.
    retire(std::move(infoDownloader_));
  }
  setupDownloader_->OnProgress = [this](int, std::int64_t, double percent, double, double) {
    OnSetupDownloadProgress(percent);
  };
  setupDownloader_->OnFinished = [this](bool finished, int code, int, const std::string& fileName) {
    OnSetupDownloadFinished(finished, code, fileName);
  };
  createFolderTree(machine_, state.FDownloadPath);

  // An empty URL from the info file falls back to the built-in one; a usable test URL overrides
  // both.
  std::string url = setupURL_.empty() ? BuiltinSetupUrl() : setupURL_;
  const std::string kvrUrl = ReadTestValue(machine_.hostPath(files_.testFile), kTestKvrUrlKey);
  if (TestValueUsable(kvrUrl)) {
    const std::string md5 = ReadTestValue(machine_.hostPath(files_.testFile), kTestMd5Key);
    // A test MD5 is taken only together with a test URL.
    if (TestValueUsable(md5)) setupDownloader_->ExpectedMD5 = md5;
    url = kvrUrl;
  }
  // Set before Start so that OnSetupDownloadProgress accepts progress events from the start on.
  setupDownloading_ = true;
  try {
    setupDownloader_->Start(files_.setupFile, url);
  } catch (const std::exception& error) {
    // No file name or URL: nothing can be downloaded.
    debugTrace(std::string("setup download: ") + error.what());
    // Reported like a failed download with the exception result code, so the usual failure path
    // runs.
    OnSetupDownloadFinished(false, download_result::kException, files_.setupFile);
  }
}

// --- Download progress and outcome ----------------------------------------------------------

void TInstallFlow::OnSetupDownloadProgress(double percentDone) {
  // Progress that arrives after the outcome no longer moves the bar.
  if (!setupDownloading_) return;
  const DownloadProgressView progress = DownloadProgress(percentDone);
  barPosition_ = progress.position;
  view_.showProgress(barPosition_, progressText(progress.percent));
  taskbar(barPosition_, kProgressMax);
}

void TInstallFlow::OnSetupDownloadFinished(bool finished, int code, const std::string& fileName) {
  // From here on the download cannot be cancelled: the file is complete or given up.
  setupDownloading_ = false;
  view_.setDownloadCloseEnabled(false);

  SetupDownloadOutcome outcome;
  outcome.finished = finished;
  outcome.code = code;
  outcome.fileName = fileName;
  outcome.setupFile = files_.setupFile;
  outcome.downloaderExists = setupDownloader_ != nullptr;
  TDownloader* downloader = setupDownloader_.get();
  // Whether an unverified file is accepted depends on its name, the downloader's content length
  // and the file on disk.
  outcome.acceptUnverified = [this, downloader, &fileName] {
    return AcceptUnverifiedSetup(fileName, files_.setupFile, downloader->GetContentLength(),
                                 machine_.hostPath(files_.setupFile));
  };
  const SetupDownloadAction action = DecideSetupDownloadAction(outcome);
  // kIgnore leaves the flow where it is, with the download no longer cancellable.
  if (action == SetupDownloadAction::kIgnore) return;
  // The reason is built now, while the downloader and its failure cause are still there.
  if (action == SetupDownloadAction::kFail)
    downloadFailure_ = downloadFailureReason(finished, code);
  // The run waits for the setup and may free the downloader: never inside its own event.
  loop_.post([this, alive = std::weak_ptr<bool>(alive_), action] {
    if (alive.lock()) route(action);
  });
}

void TInstallFlow::route(SetupDownloadAction action) {
  if (setupDownloader_) {
    // No late progress or completion may reach the window while the setup runs.
    setupDownloader_->OnProgress = nullptr;
    setupDownloader_->OnFinished = nullptr;
  }
  switch (action) {
    case SetupDownloadAction::kRunVerified:
      runDownloadedSetup(true);
      return;
    case SetupDownloadAction::kRunUnverified:
      runDownloadedSetup(false);
      return;
    case SetupDownloadAction::kFail:
      // Records the reason built at the outcome, then shows the failure page, or finishes when the
      // run is silent.
      session_.installationFailed(downloadFailure_);
      showFinished(false);
      return;
    case SetupDownloadAction::kIgnore:
      return;
  }
}

std::string TInstallFlow::downloadFailureReason(bool finished, int code) const {
  const std::string cannot = "the setup could not be downloaded: ";
  // No downloader left means the attempt was given up.
  if (!setupDownloader_) return cannot + "the download was given up";
  if (finished && code == download_result::kNoExpectedMd5) {
    return "the downloaded setup could not be checked: no MD5 was announced, and the file is not "
           "the announced size or not a program";
  }
  // The downloader names the cause of its last failed attempt (HTTP status, socket error, stall,
  // MD5 mismatch, target file); the result code is all there is otherwise.
  const std::string& cause = setupDownloader_->FailureCause();
  // With no cause recorded, the text is the prefix followed by DownloadResultText for the finished
  // flag and the code.
  return cannot + (cause.empty() ? DownloadResultText(finished, code) : cause);
}

// --- Running the setup ----------------------------------------------------------------------

std::string TInstallFlow::composeCommandLine(SetupRunKind kind) const {
  const TInstallerState& state = session_.state();
  SetupCommandLineInput input;
  input.kind = kind;
  input.silent = state.FSilent;
  input.noRestart = state.FNoRestart;
  input.installPath = state.FInstallPath;
  input.insur = state.FInsur;
  // A missing checkbox seam counts as unchecked.
  input.desktopIcon = seams_.desktopIconChecked && seams_.desktopIconChecked();
  input.taskbarPin = seams_.taskbarPinChecked && seams_.taskbarPinChecked();
  return ComposeSetupCommandLine(input);
}

void TInstallFlow::runDownloadedSetup(bool verified) {
  TInstallerState& state = session_.state();
  loop_.processPending();
  // The bar first runs to the end of the download phase, then the install timer simulates progress
  // from there.
  animateTo(kDownloadPhaseEnd);
  installTimer_.Start(BeginSetupRunProgress(state, SetupRunKind::kDownloaded, barPosition_),
                      state.FInstallOnlyProgress);
  const std::string commandLine = composeCommandLine(SetupRunKind::kDownloaded);

  std::string blockText;
  WriteAttribution(machine_, state.FInsur, machine_.programFile(), blockText, AttributionTarget{},
                   state.FAlreadyInstalled);
  view_.setDownloadCloseEnabled(false);

  // A mark left by an earlier installation must not turn this run into a success.
  ClearInstallFinishedMark(machine_, &previousMark_);
  // setupRunning_ is true only during the blocking wait, which gets closing() and seams_.waitRound
  // to notice a closing window and keep the loop going.
  setupRunning_ = true;
  debugTrace("running the setup: " + files_.setupFile + " " + commandLine);
  const bool started = SynWaitForProcessEndShellExecute(
      machine_, files_.setupFile, commandLine, [this] { return closing(); }, seams_.waitRound);
  setupRunning_ = false;
  // The timer stops before the bar is moved by hand.
  installTimer_.Stop();
  // The window is closing: the setup goes on by itself and the installer ends elsewhere.
  if (closing()) return;

  // Only a verified setup runs the bar to the end here; after an unverified one the bar stays
  // where the timer left it, while the taskbar shows full.
  if (verified) {
    animateTo(kProgressMax);
    showBar(kProgressMax, 100);
  }
  loop_.processPending();
  taskbar(kProgressMax, kProgressMax);
  // Success is judged only by the mark the setup writes; the download files are deleted only in
  // that case.
  if (ReadInstallFinishedMark(machine_)) {
    DeleteDownloadFiles(machine_, state.FDownloadPath);
    showFinished(true);
  } else {
    // An empty argument means the setup started but left no mark; otherwise the setup file is
    // named as not started.
    setupFailed(started ? "" : files_.setupFile);
  }
}

void TInstallFlow::setupFailed(const std::string& notStarted) {
  // An earlier installation keeps the mark it had.
  RestoreInstallFinishedMark(machine_, previousMark_);
  session_.installationFailed(notStarted.empty()
                                  ? "the setup ended without marking the installation as finished"
                                  : "the setup could not be started: " + notStarted);
  showFinished(false);
}

void TInstallFlow::runInstallOnly() {
  TInstallerState& state = session_.state();
  // Install Now is off while the timer starts and the command line is composed, and on again
  // before the setup runs.
  view_.setInstallNowEnabled(false);
  barPosition_ = 0;
  view_.showProgress(0, progressText(0));
  installTimer_.Start(BeginSetupRunProgress(state, SetupRunKind::kInstallOnly, 0),
                      state.FInstallOnlyProgress);
  const std::string commandLine = composeCommandLine(SetupRunKind::kInstallOnly);
  view_.setInstallNowEnabled(true);

  // The program carries no setup of its own: without the given file the run fails.
  const std::string setupFile = fileExists(machine_, state.FSetupFile) ? state.FSetupFile : "";
  ClearInstallFinishedMark(machine_, &previousMark_);
  bool started = false;
  if (!setupFile.empty()) {
    setupRunning_ = true;
    auto isClosing = [this] { return closing(); };
    debugTrace("running the setup: " + setupFile + " " + commandLine);
    // If RunHiddenAndWait returns false, the shell-execute wait is tried with the same file and
    // command line.
    started = RunHiddenAndWait(machine_, setupFile, commandLine, isClosing, seams_.waitRound) ||
              SynWaitForProcessEndShellExecute(machine_, setupFile, commandLine, isClosing,
                                               seams_.waitRound);
    setupRunning_ = false;
  }
  installTimer_.Stop();
  if (closing()) return;
  // Unlike the downloaded path, the bar always ends at 100% before the mark is checked.
  animateTo(kProgressMax);
  showBar(kProgressMax, 100);
  taskbar(kProgressMax, kProgressMax);
  loop_.processPending();
  if (ReadInstallFinishedMark(machine_)) {
    showFinished(true);
  } else {
    // A run that did not start names state.FSetupFile, also when that file did not exist.
    setupFailed(started ? "" : state.FSetupFile);
  }
}

// --- Finished page and finishing ------------------------------------------------------------

void TInstallFlow::showFinished(bool success) {
  const FinishedPageDecision decision =
      DecideFinishedPage(session_.state(), success, session_.language(), view_.closeHint());
  if (!decision.showPage) {
    // Silent: nobody is there to press a button. Finishing frees objects whose events may be
    // on the stack, so it runs on the loop's next turn.
    loop_.post([this, alive = std::weak_ptr<bool>(alive_)] {
      if (alive.lock()) Finish();
    });
    return;
  }
  // Remembered so that Finish knows whether a failure page was shown.
  finishedPageShown_ = true;
  finishedPageSuccess_ = success;
  view_.showFinishedPage(decision);
}

void TInstallFlow::Finish() {
  TInstallerState& state = session_.state();
  FinishingInput input;
  // Only a failure page that was shown counts; a silent failure leaves this false.
  input.failurePageShown = finishedPageShown_ && !finishedPageSuccess_;
  input.installOnly = state.FInnoSetupMode;
  input.installPath = state.FInstallPath;
  input.runAfterFinish = state.FRunAfterFinish;

  FinishingSeams seams;
  seams.hideWindow = [this] { view_.hideWindow(); };
  seams.saveUserConfig = [this] { session_.saveUserConfig(); };
  seams.writeLanguage = [this] {
    SaveLanguage(machine_.hostPath(session_.mainIni()), session_.state().FLanguageName);
  };
  // Callbacks are detached before the downloader is freed.
  seams.freeSetupDownloader = [this] {
    if (!setupDownloader_) return;
    setupDownloader_->OnProgress = nullptr;
    setupDownloader_->OnFinished = nullptr;
    setupDownloader_.reset();
  };
  seams.handOverOffers = seams_.handOverOffers;
  // A terminate seam, when set, replaces ending the session's process.
  seams.terminateProcess = [this] {
    if (seams_.terminateProcess) {
      seams_.terminateProcess();
      return;
    }
    session_.endProcess();
  };
  FinishInstaller(machine_, input, seams);
}

void TInstallFlow::RunNow() {
  // Finish, with the program set to start afterwards.
  session_.state().FRunAfterFinish = true;
  Finish();
}

// --- Cancel and close -----------------------------------------------------------------------

bool TInstallFlow::CancelDownload() {
  // Only an active setup download can be cancelled; false tells the caller that nothing was done.
  if (!setupDownloading_ || !setupDownloader_) return false;
  // Paused while the question is open.
  setupDownloader_->Pause();
  const std::string question =
      productMessage(session_.language(), "M_AreSure", kCancelQuestionDefault);
  // Without a question seam the answer counts as No.
  const bool yes = seams_.askQuestion && seams_.askQuestion(question);
  if (!yes) {
    // The outcome may have arrived while the question was up: a finished file stays closed.
    if (setupDownloading_ && setupDownloader_) setupDownloader_->Resume();
    return true;
  }
  // On Yes the settings are saved and, outside install-only mode, an installer shortcut is created
  // before the process ends.
  session_.saveUserConfig();
  if (!session_.state().FInnoSetupMode) CreateInstallerShortcut(machine_);
  if (seams_.terminateProcess) {
    seams_.terminateProcess();
    return true;
  }
  session_.endProcess();
}

void TInstallFlow::SetClosing() {
  session_.state().FClosing = true;
}

bool TInstallFlow::closing() const {
  return session_.state().FClosing;
}

// --- Bar ------------------------------------------------------------------------------------

std::string TInstallFlow::progressText(int percent) const {
  return InstallProgressText(session_.language(), session_.state().FLanguageName, percent);
}

void TInstallFlow::showBar(int position, int percent) {
  barPosition_ = position;
  view_.showProgress(position, progressText(percent));
  taskbar(position, kProgressMax);
}

void TInstallFlow::taskbar(int position, int total) {
  view_.reportTaskbar(position, total);
}

void TInstallFlow::animateTo(int target) {
  BarAnimationSeams seams;
  // Animation steps move the bar without showBar's taskbar call; AnimateBar reports the taskbar
  // through its own seam.
  seams.show = [this](int position, int percent) {
    barPosition_ = position;
    view_.showProgress(position, progressText(percent));
  };
  seams.taskbar = [this](int position, int total) { taskbar(position, total); };
  seams.pause = seams_.animationPause;
  AnimateBar(barPosition_, target, seams);
}

void TInstallFlow::retire(std::unique_ptr<TDownloader> downloader) {
  if (!downloader) return;
  // Its events are detached there too: one of them may be running now.
  std::shared_ptr<TDownloader> owned(std::move(downloader));
  // The shared_ptr keeps the downloader alive until the posted task runs, after any of its events
  // now on the stack has returned.
  loop_.post([owned]() mutable {
    owned->OnProgress = nullptr;
    owned->OnFinished = nullptr;
    owned->OnLog = nullptr;
    owned.reset();
  });
}

}  // namespace kvr
