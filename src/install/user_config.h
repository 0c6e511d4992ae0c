// The user configuration "Main.ini", shared with the installed product, in
// "%APPDATA%\Kelvra Screen Recorder\" (or "...\Kelvra Screen Recorder Beta\" when the installed
// product is a beta build):
//   [Install] InstallPath, Deskicon, Taskicon   written by the installer
//   [Main]    Language                          the language choice (see i18n)
// Every other key of the file is kept when the installer saves it.
#pragma once

#include <optional>
#include <string>

#include "platform/machine.h"

namespace kvr {

// The two install options; both are on unless the user turned them off.
struct InstallOptions {
  bool desktopIcon = true;  // "Deskicon"
  bool taskbarPin = true;   // "Taskicon"
};

// Whether the installed product is a beta build: "Update\Update.ini" in its folder (the uninstall
// key's "InstallLocation", else the 32-bit Program Files folder and "Kelvra Screen Recorder")
// has [Beta] ver1=1.
bool productIsBeta(Machine& machine);

// The Windows path of Main.ini for a beta or a release product.
std::string userConfigFile(const Machine& machine, bool beta);

struct LoadedUserConfig {
  InstallOptions options;
  // The folder the saved "InstallPath" leads to, with a trailing backslash (the checked default
  // destination when the saved one is too short or on a drive without room); nullopt when the
  // file does not exist.
  std::optional<std::string> installPath;
  // No fixed drive had room for the checked default destination: the caller tells the user
  // and ends.
  bool noDriveWithRoom = false;
};

// Reads Main.ini. An empty folder of the saved path's name is removed (an earlier run left it).
LoadedUserConfig LoadUserConfig(Machine& machine, const std::string& mainIni);

// Writes InstallPath and the two options, keeping the rest of the file; the file is replaced
// atomically. False when it could not be written.
bool SaveUserConfig(const Machine& machine, const std::string& mainIni,
                    const std::string& installPath, const InstallOptions& options);

}  // namespace kvr
