/*
 * Holds the shared record of one installer run and the ways the run reports and ends. The window
 * texts are composed from the run's language, and the Main.ini path is worked out on the first
 * request and cached in mainIni_. Failures go to the installer log and, in silent runs, also to
 * the silent-failure hook. Ending calls the terminate hook before the machine's own termination.
 */
#include "app/installer_run.h"

#include <cstdlib>
#include <exception>

#include "install/installer_log.h"
#include "install/product_constants.h"
#include "install/user_config.h"
#include "platform/debug_trace.h"

namespace kvr {

namespace {

// Passed to productMessage together with the "M_DiskIsFull" key as the default text.
constexpr std::string_view kDiskIsFullDefault =
    "Insufficient disk space to install the program. Please choose another disk to continue the "
    "installation.";

}  // namespace

InstallerRun::InstallerRun(Machine& machine, MainWindowView& window, NoticeView& notice,
                           RunHooks hooks)
    : machine_(machine),
      window_(window),
      notice_(notice),
      hooks_(std::move(hooks)),
      language_(std::string(kLanguageSectionPrefix),
                static_cast<unsigned>(machine.ansiCodePage())) {}

void InstallerRun::applyWindowTexts() {
  windowTexts_ = composeWindowTexts(language_, state_.FLanguageName, window_.installNowCaption());
  window_.setWindowTexts(windowTexts_);
}

const std::string& InstallerRun::mainIni() {
  // The beta check and the path lookup run only on the first call; later calls return the cached
  // string. A throwing beta check is traced and treated as not beta.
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

void InstallerRun::saveUserConfig() {
  try {
    SaveUserConfig(machine_, mainIni(), state_.FInstallPath,
                   {window_.desktopIconChecked(), window_.taskbarPinChecked()});
  } catch (const std::exception& error) {
    debugTrace(std::string("user configuration: ") + error.what());
  }
}

void InstallerRun::log(const std::string& line) {
  WriteLogLine(machine_, line, std::string(kInstallerLogName));
}

void InstallerRun::installationFailed(const std::string& reason) {
  log("Installation failed: " + reason);
  // The hook runs only in silent runs and only when it is set; interactive failures are only
  // logged.
  if (state_.FSilent && hooks_.reportSilentFailure) hooks_.reportSilentFailure(reason);
}

void InstallerRun::notice(NoticeIcon icon, const std::string& text) {
  notice_.showNotice(icon, text, NoticeButtons::kOk);
}

void InstallerRun::diskFullAndEnd() {
  // The notice says why, in silent runs too.
  log("Installation failed: not enough free disk space");
  notice(NoticeIcon::kWarning, productMessage(language_, "M_DiskIsFull", kDiskIsFullDefault));
  endProcess();
}

void InstallerRun::endProcess() {
  if (hooks_.terminateProcess) hooks_.terminateProcess();
  // This is reached when the hook is unset or returns; the abort below keeps the [[noreturn]]
  // promise if this returns as well.
  machine_.terminateSelf();
  std::abort();  // not reached: ending the process does not return
}

}  // namespace kvr
