// The command line the product's setup runs with: the silent switches of the setup program, the
// destination folder, and the product's own switches, from the user's choices and the mode.
#pragma once

#include <string>

namespace kvr {

// A setup this run downloaded, or the file given after "/InnoSetup" (install-only mode).
enum class SetupRunKind { kDownloaded, kInstallOnly };

struct SetupCommandLineInput {
  SetupRunKind kind = SetupRunKind::kDownloaded;
  bool silent = false;     // "/silent": only a downloaded setup uses the silent base
  bool noRestart = false;  // "/norestart": only the silent base depends on it
  // The destination folder exactly as kept, with its trailing backslash.
  std::string installPath;
  // The "/insur=" value; appended (after a blank) in install-only runs only.
  std::string insur;
  bool desktopIcon = false;
  bool taskbarPin = false;
};

// The base, then: the "/insur=" value (install-only), the tasks, "/CreateTaskbar" when the
// taskbar option is checked, and "/DoNotWirteInsur" for a downloaded setup (the installer writes
// the attribution itself). For example, interactive, both options, downloaded:
//   /VerySilent /DIR="C:\Program Files\Kelvra Screen Recorder\" /UNINSTALL /INSTALLER /NORESTART
//   /TASKS="desktopicon" /CreateTaskbar /DoNotWirteInsur              (on one line)
std::string ComposeSetupCommandLine(const SetupCommandLineInput& input);

}  // namespace kvr
