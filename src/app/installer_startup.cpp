/*
 * Runs the start-up steps of an installer run, filling the shared InstallerRun record from the
 * command line, the machine, Main.ini and the destination lookup, and setting the main window's
 * controls to match. run() stops after the recommendation controller is created; it neither shows
 * the window nor starts an installation. runsSilently lets a caller learn the silent switch before
 * any startup object exists, using the same setup-file lookup as readSwitches.
 */
#include "app/installer_startup.h"

#include <exception>
#include <filesystem>
#include <optional>

#include "base/text.h"
#include "i18n/language_choice.h"
#include "i18n/language_names.h"
#include "install/command_line.h"
#include "install/destination_folder.h"
#include "install/download_folder.h"
#include "install/download_info.h"
#include "install/free_space.h"
#include "install/path_text.h"
#include "install/product_constants.h"
#include "install/system_check.h"
#include "install/user_config.h"
#include "install/windows_files.h"
#include "platform/debug_trace.h"
#include "platform/system_info.h"

namespace kvr {

namespace {

constexpr std::string_view kSysSupportDefault =
    "%s needs to be installed on Windows 7 and above. (Only\u00A064-bit)";

// The file after "/InnoSetup": a Windows path, or a host path given from a POSIX shell.
std::optional<std::string> existingSetupFile(const Machine& machine, const std::string& argument) {
  if (fileExists(machine, argument)) return argument;
  std::error_code error;
  if (argument.starts_with('/') && std::filesystem::is_regular_file(argument, error)) {
    std::string windows = machine.windowsPath(argument);
    if (!windows.empty()) return windows;
  }
  return std::nullopt;
}

}  // namespace

// The whole command line is parsed only to read the silent flag, and the setup-file lookup it
// passes may touch the file system.
bool runsSilently(const Machine& machine, const std::vector<std::string>& args) {
  return parseCommandLine(args,
                          [&machine](const std::string& argument) {
                            return existingSetupFile(machine, argument);
                          })
      .silent;
}

InstallerStartup::InstallerStartup(InstallerRun& run, Machine& machine, MainWindowView& window,
                                   std::vector<std::string> args, StartupSeams seams)
    : run_(run),
      machine_(machine),
      window_(window),
      args_(std::move(args)),
      seams_(std::move(seams)) {}

void InstallerStartup::run() {
  // state refers into run_, so every write below lands in the shared record.
  TInstallerState& state = run_.state();
  // 1. TLS libraries.
  if (seams_.writeOutTlsLibraries) seams_.writeOutTlsLibraries();
  // 2.-5. Defaults and the modes.
  state.FRunAfterFinish = false;
  state.FCloseRequested = false;
  // The switches must be read before step 9 branches on FSilent and step 16 reads FSetupFile.
  readSwitches();
  state.FAlreadyInstalled = false;
  state.FInstallOnlyProgress = false;
  state.FClosing = false;
  // 6.-8. The language box and the start language.
  window_.setLanguageBox(kLanguageBox, 0);
  chooseLanguage();

  // 9. The system.
  if (!isSupportedSystem(machine_)) {
    if (!state.FSilent) {
      run_.notice(NoticeIcon::kWarning,
                  productMessage(run_.language(), "M_SysSurrport", kSysSupportDefault));
    } else {
      run_.installationFailed("the system is not supported: " + std::string(kProductName) +
                              " needs a 64-bit Windows 7 or later");
    }
    // endProcess never returns, so no later step runs on an unsupported system.
    run_.endProcess();
  }

  // 10. The download folder.
  std::optional<std::string> downloadPath = GetDownloadPath(machine_);
  // The dereference below is reached only with a path, because diskFullAndEnd never returns.
  if (!downloadPath) run_.diskFullAndEnd();
  state.FDownloadPath = *downloadPath;

  // 11. The user configuration: the options (the saved folder is only shown until step 12).
  const LoadedUserConfig config = LoadUserConfig(machine_, run_.mainIni());
  if (config.noDriveWithRoom) run_.diskFullAndEnd();
  window_.setInstallOptions(config.options.desktopIcon, config.options.taskbarPin);
  // A saved folder shown here is replaced at step 12.
  if (config.installPath) window_.setPathText(*config.installPath);

  // 12. The destination; a reinstall always goes to the existing installation's folder.
  try {
    const DefaultDestination destination = defaultDestination(machine_);
    state.FAlreadyInstalled = destination.alreadyInstalled;
    state.FInstallPath = destination.folder;
  } catch (const std::exception& error) {
    debugTrace(std::string("default destination: ") + error.what());
    // When the lookup throws, FAlreadyInstalled stays false and the program folder plus the
    // product folder name is used.
    state.FInstallPath = programFolder(machine_) + std::string(kProductFolderName) + "\\";
  }
  window_.setPathText(state.FInstallPath);
  if (state.FAlreadyInstalled) window_.lockDestination();

  // 13. The MD5 of the previous download.
  state.FLastMD5 = readLastMD5();
  run_.log("FLastMD5: " + state.FLastMD5);

  // 14. Room on the system drive.
  if (CheckDiskSpace(machine_, driveOfPath(machine_.systemFolder()), kInstallSpaceBytes)) {
    run_.diskFullAndEnd();
  }

  // 15.-16. The "/insur=" value and the installer's version.
  state.FInsur = insurValue(args_);
  // The version comes from FSetupFile, trimmed of control characters, only when that file exists;
  // otherwise the fallback constant is used.
  state.installerVersion =
      fileExists(machine_, state.FSetupFile)
          ? trimControl(GetFileVersionText(machine_, state.FSetupFile, fvFileVersion, "Unknown"))
          : std::string(kFallbackInstallerVersion);

  // 17. The recommendation controller.
  if (seams_.createRecommendation) {
    seams_.createRecommendation(
        {std::string(kProductCode), ProductSpelling(state.FLanguageName), state.installerVersion});
  }
}

void InstallerStartup::readSwitches() {
  TInstallerState& state = run_.state();
  const CommandLineSwitches switches = parseCommandLine(
      args_, [this](const std::string& argument) { return existingSetupFile(machine_, argument); });
  state.FInnoSetupMode = switches.innoSetupMode;
  state.FSetupFile = switches.innoSetupMode ? switches.setupFile : machine_.programFile();
  state.FSilent = switches.silent;
  state.FNoRestart = switches.noRestart;
}

void InstallerStartup::chooseLanguage() {
  TInstallerState& state = run_.state();
  TLanguage& language = run_.language();
  try {
    state.FLanguageName =
        ChooseStartLanguage(language, machine_, machine_.hostPath(run_.mainIni()));
    std::optional<std::size_t> index = languageBoxIndex(state.FLanguageName);
    // A language missing from the box falls back to English; if English is missing too, no entry
    // is selected.
    if (!index) {
      state.FLanguageName = "English";
      LoadLanguage(language, state.FLanguageName);
      index = languageBoxIndex(state.FLanguageName);
    }
    if (index) window_.selectLanguage(static_cast<int>(*index));
    window_.applyLanguage(language);
    run_.applyWindowTexts();
  } catch (const std::exception& error) {
    // The window keeps its designed texts.
    debugTrace(std::string("language: ") + error.what());
    // After a throw, the name is kept non-empty, because step 17 passes it to ProductSpelling.
    if (state.FLanguageName.empty()) state.FLanguageName = "English";
  }
}

std::string InstallerStartup::readLastMD5() {
  // The state file's name is derived by downloadFiles from the download folder set at step 10.
  const std::string stateFile = downloadFiles(run_.state().FDownloadPath).stateFile;
  if (seams_.readLastMD5) return seams_.readLastMD5(stateFile);
  // By default the value is read from the host path of the state file, using the machine's ANSI
  // code page.
  return ReadLastMD5(machine_.hostPath(stateFile), static_cast<unsigned>(machine_.ansiCodePage()));
}

}  // namespace kvr
