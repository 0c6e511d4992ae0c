// The record of one run of the installer: its state, its language and the window texts composed
// from it, its user configuration file, and the ways the run reports and ends (installer log,
// the silent-failure report, the end of the process). The start-up fills the record; from then
// on the page flow is the only one that changes it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/views.h"
#include "app/window_texts.h"
#include "i18n/language.h"
#include "install/installer_state.h"
#include "platform/machine.h"

namespace kvr {

struct RunHooks {
  // Ends the process at once with exit code 0; must not return. Default: the machine's
  // TerminateProcess on itself.
  std::function<void()> terminateProcess;
  // Tells why a silent installation failed (it has no window to show it; the exit code stays
  // 0). Default: nothing.
  std::function<void(const std::string& reason)> reportSilentFailure;
};

class InstallerRun {
 public:
  InstallerRun(Machine& machine, MainWindowView& window, NoticeView& notice, RunHooks hooks = {});
  InstallerRun(const InstallerRun&) = delete;
  InstallerRun& operator=(const InstallerRun&) = delete;

  TInstallerState& state() { return state_; }
  const TInstallerState& state() const { return state_; }
  TLanguage& language() { return language_; }
  const TLanguage& language() const { return language_; }
  const WindowTexts& windowTexts() const { return windowTexts_; }
  // Composes the window's texts from the current language and sets them.
  void applyWindowTexts();

  // Windows path of Main.ini (the beta product's folder when the product is a beta build).
  const std::string& mainIni();
  // Writes the destination and the two options into Main.ini; errors are ignored.
  void saveUserConfig();

  // One line to the installer log.
  void log(const std::string& line);
  // The installation has failed: the log says why, and so does a silent run (see the hook).
  void installationFailed(const std::string& reason);
  // A notice with an OK button.
  void notice(NoticeIcon icon, const std::string& text);
  // No drive has room: the notice says so (in silent runs too) and the process ends.
  [[noreturn]] void diskFullAndEnd();
  // Ends the process with exit code 0.
  [[noreturn]] void endProcess();

 private:
  Machine& machine_;
  MainWindowView& window_;
  NoticeView& notice_;
  RunHooks hooks_;
  TInstallerState state_;
  TLanguage language_;
  WindowTexts windowTexts_;
  std::optional<std::string> mainIni_;
};

}  // namespace kvr
