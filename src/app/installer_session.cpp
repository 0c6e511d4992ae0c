/*
 * Drives one installer session from its command line to the Main page, or straight into installing
 * when the run is silent. create() runs the start-up steps in a fixed order, each writing into
 * state_ and the main window; an unsupported system or a lack of room ends the process there.
 * After that, the window's buttons call installNowFromMain, installFromOptions and
 * browseForFolder. These check the destination, store it in state_.FInstallPath, and then either
 * show the invalid-path notice or go through proceed to the offer pages or startDownload. Every
 * seam is checked before it is called, so an empty seam falls back to the behaviour coded next to
 * its check.
 */
#include "app/installer_session.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "base/ini_file.h"
#include "base/text.h"
#include "i18n/language_choice.h"
#include "i18n/language_names.h"
#include "install/appended_data.h"
#include "install/command_line.h"
#include "install/destination_folder.h"
#include "install/download_folder.h"
#include "install/free_space.h"
#include "install/path_checks.h"
#include "install/path_text.h"
#include "install/product_constants.h"
#include "install/system_check.h"
#include "install/windows_files.h"
#include "platform/debug_trace.h"
#include "platform/system_info.h"
#include "platform/write_log_line.h"

namespace kvr {

namespace {

// Milliseconds since the system started, in 32 bits, as the system's tick count wraps.
std::uint32_t tickCount() {
  // The static_cast keeps only the low 32 bits, so 5,000,000,000 ms comes out as 705,032,704.
  const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

constexpr std::string_view kSysSupportDefault =
    "%s needs to be installed on Windows 7 and above. (Only\u00A064-bit)";
constexpr std::string_view kDiskIsFullDefault =
    "Insufficient disk space to install the program. Please choose another disk to continue the "
    "installation.";
constexpr std::string_view kPathInvalidDefault =
    "The installation directory you entered is invalid. Please re-enter.";
constexpr std::string_view kLoadingDefault = "Preparing for %s installation...";

// The file after "/InnoSetup": a Windows path, or a host path given from a POSIX shell.
std::optional<std::string> existingSetupFile(const Machine& machine, const std::string& argument) {
  // A Windows path that exists is taken as given. Otherwise an absolute POSIX path naming a
  // regular host file is converted; the error_code overload makes file-system errors count as "not
  // a file" instead of throwing, and an empty conversion gives nullopt.
  if (fileExists(machine, argument)) return argument;
  std::error_code error;
  if (argument.starts_with('/') && std::filesystem::is_regular_file(argument, error)) {
    std::string windows = machine.windowsPath(argument);
    if (!windows.empty()) return windows;
  }
  return std::nullopt;
}

}  // namespace

// The language is built with the machine's ANSI code page, cast to unsigned.
TInstallerSession::TInstallerSession(Machine& machine, EventLoop& loop, MainWindowView& window,
                                     NoticeView& notice, LoadingView& loading,
                                     std::vector<std::string> args, SessionSeams seams)
    : machine_(machine),
      loop_(loop),
      window_(window),
      notice_(notice),
      loading_(loading),
      args_(std::move(args)),
      seams_(std::move(seams)),
      language_(std::string(kLanguageSectionPrefix),
                static_cast<unsigned>(machine.ansiCodePage())) {}

void TInstallerSession::create() {
  // 1. TLS libraries.
  if (seams_.writeOutTlsLibraries) seams_.writeOutTlsLibraries();
  // 2.-5. Defaults and the modes.
  state_.FRunAfterFinish = false;
  state_.FCloseRequested = false;
  // The switches must be read before step 9, which branches on FSilent, and before step 16, which
  // reads FSetupFile.
  readSwitches();
  state_.FAlreadyInstalled = false;
  state_.FInstallOnlyProgress = false;
  state_.FClosing = false;
  // 6.-8. The language box and the start language.
  window_.setLanguageBox(kLanguageBox, 0);
  // This is the first call of mainIni(), so the Main.ini path is resolved and cached here.
  chooseLanguage();

  // 9. The system.
  if (!isSupportedSystem(machine_)) {
    if (!state_.FSilent) {
      notice(NoticeIcon::kWarning, productMessage(language_, "M_SysSurrport", kSysSupportDefault));
    } else {
      installationFailed("the system is not supported: " + std::string(kProductName) +
                         " needs a 64-bit Windows 7 or later");
    }
    // endProcess never returns, so none of the later steps run on an unsupported system.
    endProcess();
  }

  // 10. The download folder.
  std::optional<std::string> downloadPath = GetDownloadPath(machine_);
  // diskFullAndEnd never returns, so the dereference below only happens when a path was found.
  if (!downloadPath) diskFullAndEnd();
  state_.FDownloadPath = *downloadPath;

  // 11. The user configuration: the options (the saved folder is only shown until step 12).
  const LoadedUserConfig config = LoadUserConfig(machine_, mainIni());
  if (config.noDriveWithRoom) diskFullAndEnd();
  window_.setInstallOptions(config.options.desktopIcon, config.options.taskbarPin);
  // Any saved folder shown here is replaced at step 12, when the field is set to FInstallPath.
  if (config.installPath) window_.setPathText(*config.installPath);

  // 12. The destination; a reinstall always goes to the existing installation's folder.
  try {
    const DefaultDestination destination = defaultDestination(machine_);
    state_.FAlreadyInstalled = destination.alreadyInstalled;
    state_.FInstallPath = destination.folder;
  } catch (const std::exception& error) {
    debugTrace(std::string("default destination: ") + error.what());
    // When the lookup throws, FAlreadyInstalled keeps the false set in step 5, and the destination
    // becomes the program folder plus the product folder name and a backslash.
    state_.FInstallPath = programFolder(machine_) + std::string(kProductFolderName) + "\\";
  }
  window_.setPathText(state_.FInstallPath);
  // A reinstall locks the destination field so its folder cannot be changed.
  if (state_.FAlreadyInstalled) window_.lockDestination();

  // 13. The MD5 of the previous download.
  state_.FLastMD5 = readLastMD5();
  log("FLastMD5: " + state_.FLastMD5);

  // 14. Room on the system drive.
  if (CheckDiskSpace(machine_, driveOfPath(machine_.systemFolder()), kInstallSpaceBytes)) {
    diskFullAndEnd();
  }

  // 15.-16. The "/insur=" value and the installer's version.
  state_.FInsur = insurValue(args_);
  // The version is read from FSetupFile with "Unknown" as its default text and trimmed of control
  // characters. The constant fallback is used only when that file does not exist.
  state_.installerVersion =
      fileExists(machine_, state_.FSetupFile)
          ? trimControl(GetFileVersionText(machine_, state_.FSetupFile, fvFileVersion, "Unknown"))
          : std::string(kFallbackInstallerVersion);

  // 17. The recommendation controller.
  if (seams_.createRecommendation) {
    seams_.createRecommendation({std::string(kProductCode), ProductSpelling(state_.FLanguageName),
                                 state_.installerVersion});
  }

  // 18. Silent: install at once, without a window. Otherwise the offers may be fetched first.
  auto hasWelcomeOffers = [this] { return seams_.hasWelcomeOffers && seams_.hasWelcomeOffers(); };
  // In a silent run the appended data is never read, so appendedData_ stays empty.
  if (state_.FSilent) {
    window_.layoutMainPage(hasWelcomeOffers());
    installNowFromMain();
    return;
  }
  appendedData_ = readAppendedData(machine_.hostPath(state_.FSetupFile));
  if (showsLoadingWindow(appendedData_)) {
    loading_.showLoading(productMessage(language_, "M_ReadypgText", kLoadingDefault));
  }
  window_.layoutMainPage(hasWelcomeOffers());
  window_.showWindow();
}

void TInstallerSession::readSwitches() {
  const CommandLineSwitches switches = parseCommandLine(
      args_, [this](const std::string& argument) { return existingSetupFile(machine_, argument); });
  state_.FInnoSetupMode = switches.innoSetupMode;
  // Outside InnoSetup mode, the setup file is the program's own file.
  state_.FSetupFile = switches.innoSetupMode ? switches.setupFile : machine_.programFile();
  state_.FSilent = switches.silent;
  state_.FNoRestart = switches.noRestart;
}

void TInstallerSession::chooseLanguage() {
  try {
    state_.FLanguageName = ChooseStartLanguage(language_, machine_, machine_.hostPath(mainIni()));
    std::optional<std::size_t> index = languageBoxIndex(state_.FLanguageName);
    // A language with no entry in the box falls back to English. If English has no entry either,
    // nothing is selected, but the texts are still applied.
    if (!index) {
      state_.FLanguageName = "English";
      LoadLanguage(language_, state_.FLanguageName);
      index = languageBoxIndex(state_.FLanguageName);
    }
    if (index) window_.selectLanguage(static_cast<int>(*index));
    window_.applyLanguage(language_);
    applyWindowTexts();
  } catch (const std::exception& error) {
    // The window keeps its designed texts.
    debugTrace(std::string("language: ") + error.what());
    // After a throw, the name is kept non-empty, because step 17 passes it to ProductSpelling.
    if (state_.FLanguageName.empty()) state_.FLanguageName = "English";
  }
}

void TInstallerSession::applyWindowTexts() {
  windowTexts_ = composeWindowTexts(language_, state_.FLanguageName, window_.installNowCaption());
  window_.setWindowTexts(windowTexts_);
}

const std::string& TInstallerSession::mainIni() {
  if (!mainIni_) {
    bool beta = false;
    try {
      beta = productIsBeta(machine_);
    } catch (const std::exception& error) {
      debugTrace(std::string("beta check: ") + error.what());
    }
    mainIni_ = userConfigFile(machine_, beta);
  }
  return *mainIni_;
}

std::string TInstallerSession::readLastMD5() {
  // The parts are joined as they are, with no separator added between the folder and the file
  // name.
  const std::string stateFile =
      state_.FDownloadPath + std::string(kSetupFileName) + std::string(kStateFileSuffix);
  if (seams_.readLastMD5) return seams_.readLastMD5(stateFile);
  const std::filesystem::path host = machine_.hostPath(stateFile);
  // An empty host path gives an empty MD5, the same result as a missing value.
  if (host.empty()) return {};
  return TIniFile(host, static_cast<unsigned>(machine_.ansiCodePage()))
      .ReadString("GLOBAL", "DownloadConfigMD5", "");
}

void TInstallerSession::installNowFromMain() {
  // The Begin and End tick lines bracket the check, so the log shows how long it took.
  log("lbl_AgreenInstallClick Begin TickCount: " + std::to_string(tickCount()));
  const PathCheckResult result = checkMainPagePath(machine_, window_.pathText());
  state_.FInstallPath = result.installPath;
  if (result.outcome == PathCheckOutcome::kPassed) {
    window_.setPathText(result.fieldText);
    // On a pass, the field shows the checked text before the flow moves on.
    proceed();
  } else {
    log(result.logLine);
    if (state_.FSilent) {
      // Nobody is there to answer a notice in a silent run: it ends here.
      installationFailed("the destination folder is not valid: " + result.fieldText);
      // The End line is written here, because endProcess never returns to reach the one below.
      log("lbl_AgreenInstallClick End TickCount: " + std::to_string(tickCount()));
      endProcess();
    }
    invalidPathNotice(result.fieldText);
  }
  // This is reached after a pass or after the interactive invalid-path notice.
  log("lbl_AgreenInstallClick End TickCount: " + std::to_string(tickCount()));
}

void TInstallerSession::installFromOptions() {
  // The buttons stay disabled while the check runs. The invalid-path and disk-full branches enable
  // them again; after a pass they stay disabled as the flow moves on.
  window_.setInstallButtonsEnabled(false);
  const PathCheckResult result =
      checkOptionsPagePath(machine_, window_.pathText(), state_.FInstallPath,
                           [this] { return GetVDXSetupPath(machine_); });
  if (!result.logLine.empty()) log(result.logLine);
  state_.FInstallPath = result.installPath;
  switch (result.outcome) {
    case PathCheckOutcome::kPassed:
      window_.setPathText(result.fieldText);
      // The configuration is saved only from this page, after a passed full check.
      saveUserConfig();
      proceed();
      return;
    case PathCheckOutcome::kInvalidPath:
      invalidPathNotice(result.fieldText);
      return;
    // Lack of room on the chosen drive lets the user pick again; only kNoDriveWithRoom ends the
    // run.
    case PathCheckOutcome::kDiskFull:
      notice(NoticeIcon::kWarning, productMessage(language_, "M_DiskIsFull", kDiskIsFullDefault));
      window_.setPathText(result.fieldText);
      window_.setInstallButtonsEnabled(true);
      return;
    case PathCheckOutcome::kNoDriveWithRoom:
      diskFullAndEnd();
  }
}

void TInstallerSession::browseForFolder() {
  const std::string chosen = window_.chooseFolder(windowTexts_.caption);
  // An answer shorter than two UTF-16 units, such as an empty one, counts as no choice and leaves
  // the field unchanged.
  const bool wasChosen = utf16Length(chosen) >= 2;
  if (wasChosen) window_.setPathText(chosen);
  const std::string trimmed = trimControl(window_.pathText());
  // The drive check runs on the field's text even when nothing new was chosen.
  if (!isFixedDrive(machine_, driveOfPath(trimmed))) {
    log("1 FInstallPath: " + trimmed);
    std::optional<std::string> fallback = GetVDXSetupPath(machine_);
    // When there is no fallback folder, the run ends for lack of space; otherwise the notice puts
    // the fallback into the field.
    if (!fallback) diskFullAndEnd();
    invalidPathNotice(*fallback);
    return;
  }
  if (wasChosen) {
    // The product folder and trailing backslash are added only to a fresh choice, so an unchanged
    // field is not extended twice.
    window_.setPathText(withTrailingBackslash(appendProductFolder(window_.pathText())));
  }
  state_.FInstallPath = window_.pathText();
}

void TInstallerSession::saveUserConfig() {
  try {
    SaveUserConfig(machine_, mainIni(), state_.FInstallPath,
                   {window_.desktopIconChecked(), window_.taskbarPinChecked()});
  } catch (const std::exception& error) {
    debugTrace(std::string("user configuration: ") + error.what());
  }
}

void TInstallerSession::proceed() {
  // The welcome statistic is posted with terminateAfter false, before either branch below.
  if (seams_.postWelcomeStat) seams_.postWelcomeStat(false);
  // The offer page is shown only when offers exist and the seam that shows them is set; otherwise
  // the download starts directly.
  if (seams_.hasOfferPages && seams_.hasOfferPages() && seams_.showNextOfferPage) {
    seams_.showNextOfferPage();
    return;
  }
  startDownload();
}

void TInstallerSession::startDownload() {
  applyWindowTexts();
  // The texts and Main.ini are written again here, because the offer pages may run between the
  // check and this call.
  saveUserConfig();
  window_.showDownloadPage();
  // Pending events are handled first, so the Download page is drawn before the acquisition starts.
  loop_.processPending();
  if (seams_.startAcquisition) {
    seams_.startAcquisition();
    return;
  }
  debugTrace("no acquisition in this build: the run ends before the download");
  // Without an acquisition, the event loop is asked to stop and the run ends there.
  loop_.quit();
}

void TInstallerSession::invalidPathNotice(const std::string& value) {
  // The window is brought forward before the notice. The field then receives the value, and the
  // options page is shown with the buttons enabled.
  window_.restoreToFront();
  notice(NoticeIcon::kWarning, productMessage(language_, "M_PathInvaild", kPathInvalidDefault));
  window_.setPathText(value);
  window_.showInstallOptionPage();
  window_.setInstallButtonsEnabled(true);
}

void TInstallerSession::diskFullAndEnd() {
  // The notice says why, in silent runs too.
  log("Installation failed: not enough free disk space");
  notice(NoticeIcon::kWarning, productMessage(language_, "M_DiskIsFull", kDiskIsFullDefault));
  endProcess();
}

void TInstallerSession::notice(NoticeIcon icon, const std::string& text) {
  notice_.showNotice(icon, text, NoticeButtons::kOk);
}

void TInstallerSession::endProcess() {
  // This is reached as the hook, then the machine's own termination, then abort, each only if the
  // one before returns.
  if (seams_.terminateProcess) seams_.terminateProcess();
  machine_.terminateSelf();
  std::abort();  // not reached: ending the process does not return
}

void TInstallerSession::log(const std::string& line) {
  WriteLogLine(machine_, line, std::string(kInstallerLogName));
}

void TInstallerSession::installationFailed(const std::string& reason) {
  log("Installation failed: " + reason);
  // Only silent runs call the report hook; interactive failures are only logged.
  if (state_.FSilent && seams_.reportSilentFailure) seams_.reportSilentFailure(reason);
}

}  // namespace kvr
