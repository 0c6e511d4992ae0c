/*
 * The installer window's page state machine: the window calls it with the user's events, and every
 * page change passes through moveTo, which checks isPageMove and then tells the views what to
 * show. Once a destination check passes, proceed walks the offer pages, and startDownload moves to
 * the Download page and starts the acquisition, or the given setup in install-only mode. The
 * acquisition's outcome is posted to the loop and routed to a setup run or to the failure, and
 * both paths end in showFinished, then finish, runNow or retry. Tasks posted to the loop hold a
 * weak_ptr to alive_, so a task that runs after the flow is gone does nothing.
 */
#include "app/installer_page_flow.h"

#include <chrono>
#include <cstdint>

#include "app/license_link.h"
#include "base/text.h"
#include "i18n/language_choice.h"
#include "i18n/language_names.h"
#include "install/appended_data.h"
#include "install/destination_folder.h"
#include "install/free_space.h"
#include "install/installer_shortcut.h"
#include "install/path_checks.h"
#include "install/path_text.h"
#include "install/progress_model.h"
#include "install/windows_files.h"
#include "platform/debug_trace.h"

namespace kvr {

namespace {

constexpr std::string_view kPathInvalidDefault =
    "The installation directory you entered is invalid. Please re-enter.";
constexpr std::string_view kDiskIsFullDefault =
    "Insufficient disk space to install the program. Please choose another disk to continue the "
    "installation.";
constexpr std::string_view kLoadingDefault = "Preparing for %s installation...";
constexpr std::string_view kCancelQuestionDefault =
    "Are you sure to cancel the installation of %s?";
constexpr std::string_view kCloseQuestionDefault =
    "Are you sure you want to cancel the installation of %s?";

// Milliseconds since the system started, in 32 bits, as the system's tick count wraps.
std::uint32_t tickCount() {
  const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

}  // namespace

// bar_ is declared after seams_, so the seams_.animationPause it receives is the moved-in
// function; declaring bar_ first would hand it an empty one.
InstallerPageFlow::InstallerPageFlow(InstallerRun& run, Machine& machine, EventLoop& loop,
                                     MainWindowView& window, LoadingView& loading,
                                     ProgressView& progress, SetupAcquisition* acquisition,
                                     PageFlowSeams seams)
    : run_(run),
      machine_(machine),
      loop_(loop),
      window_(window),
      loading_(loading),
      progress_(progress),
      acquisition_(acquisition),
      seams_(std::move(seams)),
      setupRun_(machine),
      bar_(run, loop, progress, seams_.animationPause) {
  // An empty waitRound is replaced with the loop's default here, so every SetupRunRequest built by
  // runRequest carries a callable wait.
  if (!seams_.waitRound) seams_.waitRound = LoopWaitRound(loop_);
}

// Posted tasks test alive.lock(), which turns empty once alive_ is destroyed with this object, so
// route and finish are not reached through a dead flow.
InstallerPageFlow::~InstallerPageFlow() {
  *alive_ = false;
}

// --- Pages ----------------------------------------------------------------------------------

bool InstallerPageFlow::moveTo(InstallerPage to) {
  // A refused move leaves page_ and the window unchanged; startDownload depends on this, because
  // from the Download page only Finished is allowed, so a second start is stopped here.
  if (!isPageMove(page_, to)) {
    debugTrace("no page move from " + std::string(pageName(page_)) + " to " +
               std::string(pageName(to)));
    return false;
  }
  // page_ changes before the view is told, so a view callback that asks for page() already sees
  // the new page.
  page_ = to;
  switch (to) {
    case InstallerPage::kMain:
      window_.layoutMainPage(hasWelcomeOffers());
      break;
    case InstallerPage::kInstallOption:
      window_.showInstallOptionPage();
      break;
    case InstallerPage::kRecom:
      // The offer frame was put on show by showNextOfferPage.
      break;
    case InstallerPage::kDownload:
      window_.showDownloadPage();
      break;
    case InstallerPage::kFinished:
      // finishedPage_ has to be filled by showFinished before this move, since the view draws
      // whatever decision it holds.
      progress_.showFinishedPage(finishedPage_);
      break;
  }
  return true;
}

bool InstallerPageFlow::hasWelcomeOffers() const {
  // An empty seam counts as no welcome offers.
  return seams_.hasWelcomeOffers && seams_.hasWelcomeOffers();
}

void InstallerPageFlow::open() {
  const TInstallerState& state = run_.state();
  // Silent: install at once, without a window. Otherwise the offers may be fetched first.
  if (state.FSilent) {
    moveTo(InstallerPage::kMain);
    installNow();
    return;
  }
  appendedData_ = readAppendedData(machine_.hostPath(state.FSetupFile));
  if (showsLoadingWindow(appendedData_)) {
    loading_.showLoading(productMessage(run_.language(), "M_ReadypgText", kLoadingDefault));
  }
  moveTo(InstallerPage::kMain);
  window_.showWindow();
}

// --- Main and options pages -----------------------------------------------------------------

void InstallerPageFlow::installNow() {
  TInstallerState& state = run_.state();
  run_.log("lbl_AgreenInstallClick Begin TickCount: " + std::to_string(tickCount()));
  // The computed installPath is stored even when the check fails, so later steps and the log see
  // what was tried.
  const PathCheckResult result = checkMainPagePath(machine_, window_.pathText());
  state.FInstallPath = result.installPath;
  if (result.outcome == PathCheckOutcome::kPassed) {
    window_.setPathText(result.fieldText);
    proceed();
  } else {
    run_.log(result.logLine);
    // In a silent run a failed check ends the process after logging its reason and the end tick.
    if (state.FSilent) {
      // Nobody is there to answer a notice in a silent run: it ends here.
      run_.installationFailed("the destination folder is not valid: " + result.fieldText);
      run_.log("lbl_AgreenInstallClick End TickCount: " + std::to_string(tickCount()));
      run_.endProcess();
    }
    invalidPathNotice(result.fieldText);
  }
  run_.log("lbl_AgreenInstallClick End TickCount: " + std::to_string(tickCount()));
}

void InstallerPageFlow::customize() {
  moveTo(InstallerPage::kInstallOption);
}

void InstallerPageFlow::back() {
  moveTo(InstallerPage::kMain);
}

void InstallerPageFlow::install() {
  TInstallerState& state = run_.state();
  window_.setInstallButtonsEnabled(false);
  // The fallback path is passed as a lambda, so GetVDXSetupPath is only called when the check
  // needs it.
  const PathCheckResult result =
      checkOptionsPagePath(machine_, window_.pathText(), state.FInstallPath,
                           [this] { return GetVDXSetupPath(machine_); });
  // Only outcomes that produced a log line are logged; an empty logLine writes nothing.
  if (!result.logLine.empty()) run_.log(result.logLine);
  state.FInstallPath = result.installPath;
  switch (result.outcome) {
    case PathCheckOutcome::kPassed:
      window_.setPathText(result.fieldText);
      run_.saveUserConfig();
      proceed();
      return;
    case PathCheckOutcome::kInvalidPath:
      invalidPathNotice(result.fieldText);
      return;
    // A full disk keeps the user on the options page with the buttons disabled at the top turned
    // on again, so another folder can be tried.
    case PathCheckOutcome::kDiskFull:
      run_.notice(NoticeIcon::kWarning,
                  productMessage(run_.language(), "M_DiskIsFull", kDiskIsFullDefault));
      window_.setPathText(result.fieldText);
      window_.setInstallButtonsEnabled(true);
      return;
    case PathCheckOutcome::kNoDriveWithRoom:
      // With no drive that has room, the run cannot go on and ends.
      run_.diskFullAndEnd();
  }
}

void InstallerPageFlow::browseForFolder() {
  const std::string chosen = window_.chooseFolder(run_.windowTexts().caption);
  // A folder counts as chosen only when it is at least two UTF-16 units long, so "C:" counts and a
  // cancelled dialog leaves the field as it was.
  const bool wasChosen = utf16Length(chosen) >= 2;
  if (wasChosen) window_.setPathText(chosen);
  const std::string trimmed = trimControl(window_.pathText());
  // A path not on a fixed drive is logged and answered with the fallback path in the field and the
  // options page.
  if (!isFixedDrive(machine_, driveOfPath(trimmed))) {
    run_.log("1 FInstallPath: " + trimmed);
    std::optional<std::string> fallback = GetVDXSetupPath(machine_);
    if (!fallback) run_.diskFullAndEnd();
    invalidPathNotice(*fallback);
    return;
  }
  // Only a newly chosen folder gets the product folder and a trailing backslash appended; an
  // unchanged field is stored as it stands.
  if (wasChosen) {
    window_.setPathText(withTrailingBackslash(appendProductFolder(window_.pathText())));
  }
  run_.state().FInstallPath = window_.pathText();
}

void InstallerPageFlow::invalidPathNotice(const std::string& value) {
  window_.restoreToFront();
  run_.notice(NoticeIcon::kWarning,
              productMessage(run_.language(), "M_PathInvaild", kPathInvalidDefault));
  window_.setPathText(value);
  // Both callers' pages (Main and InstallOption) may move to InstallOption, so this move is never
  // refused.
  moveTo(InstallerPage::kInstallOption);
  window_.setInstallButtonsEnabled(true);
}

// --- Offer pages ----------------------------------------------------------------------------

void InstallerPageFlow::proceed() {
  // false is terminateAfter: leaving the Main page forward must not end the process once the
  // statistic is posted.
  if (seams_.postWelcomeStat) seams_.postWelcomeStat(false);
  if (seams_.hasOfferPages && seams_.hasOfferPages()) {
    showNextOfferPage();
    return;
  }
  startDownload();
}

void InstallerPageFlow::showNextOfferPage() {
  // The seam returns true only when it put an offer frame on show; otherwise the offers are done
  // and the download starts.
  if (seams_.showNextOfferPage && seams_.showNextOfferPage()) {
    moveTo(InstallerPage::kRecom);
    return;
  }
  startDownload();
}

void InstallerPageFlow::offerPageDone(bool accepted) {
  // An answer that arrives after the flow left the offer pages is ignored, so it cannot start a
  // second download.
  if (page_ != InstallerPage::kRecom) return;
  // "Yes" skips the remaining offer pages.
  if (accepted) {
    startDownload();
    return;
  }
  showNextOfferPage();
}

// --- Download page --------------------------------------------------------------------------

void InstallerPageFlow::startDownload() {
  // Texts are applied and the configuration saved before the page changes; processPending then
  // lets the Download page paint before the acquisition starts.
  run_.applyWindowTexts();
  run_.saveUserConfig();
  if (!moveTo(InstallerPage::kDownload)) return;
  loop_.processPending();
  startAcquisition();
}

void InstallerPageFlow::startAcquisition() {
  TInstallerState& state = run_.state();
  // The destination folder tree is created in both modes, before the given setup runs or the
  // download starts.
  createFolderTree(machine_, state.FInstallPath);
  if (state.FInnoSetupMode) {
    runInstallOnly();
    return;
  }
  // A build without an acquisition quits the loop here instead of downloading.
  if (!acquisition_) {
    debugTrace("no acquisition in this build: the run ends before the download");
    loop_.quit();
    return;
  }
  // reset matters on retry, where the bar may still hold the previous run's position.
  bar_.reset();
  AcquisitionEvents events;
  // The close button is enabled only when the setup's own download starts, not during the
  // download-info file.
  events.setupDownloadStarting = [this] { progress_.setDownloadCloseEnabled(true); };
  events.progress = [this](double percentDone) { setupDownloadProgress(percentDone); };
  events.waiting = [this](bool waiting) { bar_.setWaiting(waiting); };
  events.outcome = [this](SetupDownloadAction action, const std::string& failureReason) {
    setupDownloadEnded(action, failureReason);
  };
  acquisition_->start(state.FDownloadPath, std::move(events));
  // The acquisition's last MD5 is copied into the state right after start.
  state.FLastMD5 = acquisition_->lastMD5();
}

void InstallerPageFlow::setupDownloadProgress(double percentDone) {
  // Progress that comes in once the acquisition no longer downloads (after detach or an outcome)
  // is dropped.
  if (!acquisition_ || !acquisition_->downloading()) return;
  bar_.downloadProgress(percentDone);
}

void InstallerPageFlow::setupDownloadEnded(SetupDownloadAction action,
                                           const std::string& failureReason) {
  // From here on the download cannot be cancelled: the file is complete or given up.
  progress_.setDownloadCloseEnabled(false);
  // kIgnore ends here; kFail keeps its reason for route, which reports it on a later turn.
  if (action == SetupDownloadAction::kIgnore) return;
  if (action == SetupDownloadAction::kFail) downloadFailure_ = failureReason;
  // The run waits for the setup and may free the downloader: never inside its own event.
  loop_.post([this, alive = std::weak_ptr<bool>(alive_), action] {
    if (alive.lock()) route(action);
  });
}

void InstallerPageFlow::route(SetupDownloadAction action) {
  // No late progress or completion may reach the window while the setup runs.
  acquisition_->detach();
  switch (action) {
    case SetupDownloadAction::kRunVerified:
      runDownloadedSetup(true);
      return;
    case SetupDownloadAction::kRunUnverified:
      runDownloadedSetup(false);
      return;
    case SetupDownloadAction::kFail:
      run_.installationFailed(downloadFailure_);
      // The acquisition's failure details feed DecideFinishedPage through failure_.
      failure_ = acquisition_->failure();
      showFinished(false);
      return;
    case SetupDownloadAction::kIgnore:
      return;
  }
}

bool InstallerPageFlow::cancelDownload() {
  // All three must hold: an acquisition, an active download and a setup downloader; otherwise the
  // button does nothing and requestClose clears FCloseRequested.
  if (!acquisition_ || !acquisition_->downloading() || !acquisition_->setupDownloader()) {
    return false;
  }
  acquisition_->pause();
  window_.restoreToFront();
  const std::string question = productMessage(run_.language(), "M_AreSure", kCancelQuestionDefault);
  // An empty askQuestion seam counts as "No", so the download resumes.
  const bool yes = seams_.askQuestion && seams_.askQuestion(question);
  if (!yes) {
    // An outcome that arrived while the question was open (the MD5 verdict, say) was held back
    // by the pause and goes on now; otherwise the download does. A later system close asks
    // nothing again.
    run_.state().FCloseRequested = false;
    acquisition_->resume();
    return true;
  }
  run_.saveUserConfig();
  // In install-only mode no installer shortcut is created before the process ends.
  if (!run_.state().FInnoSetupMode) CreateInstallerShortcut(machine_);
  run_.endProcess();
}

// --- Setup run ------------------------------------------------------------------------------

std::string InstallerPageFlow::composeCommandLine(SetupRunKind kind) const {
  const TInstallerState& state = run_.state();
  SetupCommandLineInput input;
  input.kind = kind;
  input.silent = state.FSilent;
  input.noRestart = state.FNoRestart;
  input.installPath = state.FInstallPath;
  input.insur = state.FInsur;
  // The checkboxes are read when the command line is built, just before the setup runs, so late
  // changes on the window still count.
  input.desktopIcon = window_.desktopIconChecked();
  input.taskbarPin = window_.taskbarPinChecked();
  return ComposeSetupCommandLine(input);
}

SetupRunRequest InstallerPageFlow::runRequest(const std::string& setupFile,
                                              SetupRunKind kind) const {
  SetupRunRequest request;
  request.setupFile = setupFile;
  request.commandLine = composeCommandLine(kind);
  // The request reads FClosing through this lambda on every wait round, so windowClosing can stop
  // the wait.
  request.closing = [this] { return closing(); };
  request.waitRound = seams_.waitRound;
  return request;
}

void InstallerPageFlow::runDownloadedSetup(bool verified) {
  TInstallerState& state = run_.state();
  loop_.processPending();
  // The bar first animates to the end of the download phase, and the install timer starts from
  // that position.
  bar_.animateTo(kDownloadPhaseEnd);
  bar_.startInstallTimer(BeginSetupRunProgress(state, SetupRunKind::kDownloaded, bar_.position()),
                         state.FInstallOnlyProgress);
  const SetupRunRequest request =
      runRequest(acquisition_->files().setupFile, SetupRunKind::kDownloaded);
  // The close button goes off before the blocking run, so the user cannot cancel while the setup
  // installs.
  progress_.setDownloadCloseEnabled(false);
  const bool started = setupRun_.runDownloaded(request, state.FInsur, state.FAlreadyInstalled);
  bar_.stopInstallTimer();
  // The window is closing: the setup goes on by itself and the installer ends elsewhere.
  if (closing()) return;

  // Only a verified setup animates the bar to its maximum; an unverified one keeps the position
  // the timer reached, while the taskbar is still set full.
  if (verified) {
    bar_.animateTo(kProgressMax);
    bar_.show(kProgressMax, 100);
  }
  loop_.processPending();
  bar_.taskbar(kProgressMax, kProgressMax);
  // concludeInstalled decides success; the downloaded files are deleted only then and kept after a
  // failure.
  if (setupRun_.concludeInstalled()) {
    acquisition_->deleteFiles();
    showFinished(true);
  } else {
    // A setup that never started is named in the failure; one that ran without a mark passes an
    // empty string.
    setupFailed(started ? "" : request.setupFile);
  }
}

void InstallerPageFlow::runInstallOnly() {
  TInstallerState& state = run_.state();
  progress_.setInstallNowEnabled(false);
  bar_.reset();
  bar_.startInstallTimer(BeginSetupRunProgress(state, SetupRunKind::kInstallOnly, 0),
                         state.FInstallOnlyProgress);
  const SetupRunRequest request = runRequest(state.FSetupFile, SetupRunKind::kInstallOnly);
  progress_.setInstallNowEnabled(true);

  // runGiven blocks like runDownloaded, turning waitRound until the setup ends or the window
  // closes.
  const bool started = setupRun_.runGiven(request);
  bar_.stopInstallTimer();
  if (closing()) return;
  bar_.animateTo(kProgressMax);
  bar_.show(kProgressMax, 100);
  bar_.taskbar(kProgressMax, kProgressMax);
  loop_.processPending();
  if (setupRun_.concludeInstalled()) {
    showFinished(true);
  } else {
    setupFailed(started ? "" : state.FSetupFile);
  }
}

void InstallerPageFlow::setupFailed(const std::string& notStarted) {
  // An empty notStarted means the setup ran and left no mark; a non-empty one means it could not
  // start.
  failure_.kind =
      notStarted.empty() ? SetupFailureKind::kSetupFailed : SetupFailureKind::kSetupNotStarted;
  run_.installationFailed(notStarted.empty()
                              ? "the setup ended without marking the installation as finished"
                              : "the setup could not be started: " + notStarted);
  showFinished(false);
}

bool InstallerPageFlow::closing() const {
  return run_.state().FClosing;
}

void InstallerPageFlow::windowClosing() {
  // Only the flag is set; the waits see it through closing() on their next round.
  run_.state().FClosing = true;
}

// --- Closing --------------------------------------------------------------------------------

void InstallerPageFlow::requestClose() {
  TInstallerState& state = run_.state();
  // FCloseRequested marks this as a close button's close, so queryClose asks its question instead
  // of letting the window close silently.
  state.FCloseRequested = true;
  switch (page_) {
    case InstallerPage::kDownload:
      // Refused outside the setup download: the button is disabled then, and a later system
      // close must not count as a close button's.
      if (!cancelDownload()) state.FCloseRequested = false;
      return;
    case InstallerPage::kFinished:
      finish();
      return;
    default:
      // On the other pages a confirmed close marks the window closing and quits the loop.
      if (queryClose()) {
        windowClosing();
        loop_.quit();
      }
      return;
  }
}

bool InstallerPageFlow::queryClose() {
  TInstallerState& state = run_.state();
  // On the Finished page every close finishes, and the window is never simply closed.
  if (page_ == InstallerPage::kFinished) {
    finish();
    return false;
  }
  // The system's close (taskbar, Alt+F4) asks nothing.
  if (!state.FCloseRequested) return true;

  window_.restoreToFront();
  const std::string question = productMessage(run_.language(), "M_AreSure", kCloseQuestionDefault);
  // "No" (or no question seam) clears the flag, so a later system close asks nothing.
  if (!(seams_.askQuestion && seams_.askQuestion(question))) {
    state.FCloseRequested = false;
    return false;
  }
  // Leaving with offers on show posts their statistic, whose completion ends the process (on
  // the post's own thread): everything is saved before it is posted.
  std::function<void(bool)> post;
  // An offer page posts the installing statistic; the Main page posts the welcome one only when
  // welcome offers are on show.
  if (page_ == InstallerPage::kRecom) post = seams_.postInstallingStat;
  if (page_ == InstallerPage::kMain && hasWelcomeOffers()) post = seams_.postWelcomeStat;
  run_.saveUserConfig();
  // FClosing goes on before the window hides, so any wait still running stops.
  state.FClosing = true;
  progress_.hideWindow();
  if (!state.FInnoSetupMode) CreateInstallerShortcut(machine_);
  if (post) {
    post(true);
    // A post that never completes must not leave a hidden process behind.
    loop_.startTimer(
        seams_.hiddenExitDelay, [this] { run_.endProcess(); }, false);
    return false;
  }
  run_.endProcess();
}

// --- Language and links ---------------------------------------------------------------------

void InstallerPageFlow::changeLanguage(int index) {
  // An index outside kLanguageBox is ignored and the language stays.
  if (index < 0 || index >= static_cast<int>(kLanguageBox.size())) return;
  TInstallerState& state = run_.state();
  state.FLanguageName = std::string(kLanguageBox[static_cast<std::size_t>(index)].internalName);
  LoadLanguage(run_.language(), state.FLanguageName);
  try {
    window_.applyLanguage(run_.language());
    run_.applyWindowTexts();
    if (seams_.languageChanged) seams_.languageChanged(ProductSpelling(state.FLanguageName));
    // Longer or shorter texts, and the welcome offers in the new language: the whole page is
    // laid out again.
    window_.layoutMainPage(hasWelcomeOffers());
  } catch (const std::exception& error) {
    // The texts stay as they were.
    debugTrace(std::string("language change: ") + error.what());
  }
}

void InstallerPageFlow::openLicenseLink(int link) {
  const std::string url = licenseUrl(run_.state().FLanguageName, link);
  // An empty URL, such as for a link number licenseUrl does not know, opens nothing.
  if (!url.empty()) machine_.openUrlInBrowser(url);
}

// --- Finished page and finishing ------------------------------------------------------------

void InstallerPageFlow::showFinished(bool success) {
  finishedPage_ =
      DecideFinishedPage(run_.state(), success, run_.language(), progress_.closeHint(), failure_);
  // DecideFinishedPage may choose no page, as in silent runs, and then finishing follows without
  // one.
  if (!finishedPage_.showPage) {
    // Silent: nobody is there to press a button. Finishing frees objects whose events may be
    // on the stack, so it runs on the loop's next turn.
    loop_.post([this, alive = std::weak_ptr<bool>(alive_)] {
      if (alive.lock()) finish();
    });
    return;
  }
  // finishedSuccess_ is only set when the page is shown; retry and finish read it together with
  // page_.
  finishedSuccess_ = success;
  moveTo(InstallerPage::kFinished);
}

void InstallerPageFlow::finish() {
  const TInstallerState& state = run_.state();
  FinishingInput input;
  // The failure page counts as shown only when the window is on the Finished page after a failure.
  input.failurePageShown = page_ == InstallerPage::kFinished && !finishedSuccess_;
  input.installOnly = state.FInnoSetupMode;
  input.installPath = state.FInstallPath;
  input.runAfterFinish = state.FRunAfterFinish;

  FinishingSeams seams;
  seams.hideWindow = [this] { progress_.hideWindow(); };
  seams.saveUserConfig = [this] { run_.saveUserConfig(); };
  seams.writeLanguage = [this] {
    SaveLanguage(machine_.hostPath(run_.mainIni()), run_.state().FLanguageName);
  };
  seams.freeSetupDownloader = [this] {
    // Without an acquisition there is no downloader to release.
    if (acquisition_) acquisition_->release();
  };
  seams.handOverOffers = seams_.handOverOffers;
  seams.terminateProcess = [this] { run_.endProcess(); };
  FinishInstaller(machine_, input, seams);
}

bool InstallerPageFlow::retry() {
  // Refused after success and on every page but Finished.
  if (page_ != InstallerPage::kFinished || finishedSuccess_) return false;
  debugTrace("try again after a failure");
  // The previous failure is cleared before the acquisition starts over, so the next Finished page
  // reflects only the new attempt.
  failure_ = {};
  downloadFailure_.clear();
  moveTo(InstallerPage::kDownload);
  loop_.processPending();
  startAcquisition();
  return true;
}

void InstallerPageFlow::runNow() {
  // The flag is set before finish, which reads FRunAfterFinish into its input.
  run_.state().FRunAfterFinish = true;
  finish();
}

}  // namespace kvr
