/*
 * Reads and writes the per-user Main.ini that holds the install folder and the two icon options.
 * It also tells whether the installed product is a beta, which puts that file in the " Beta"
 * folder. Loading falls back to a checked default folder when the saved folder is unusable.
 */
#include "install/user_config.h"

#include <filesystem>

#include "base/ini_file.h"
#include "base/safe_ini_file.h"
#include "base/text.h"
#include "install/destination_folder.h"
#include "install/free_space.h"
#include "install/path_text.h"
#include "install/product_constants.h"
#include "install/windows_files.h"
#include "platform/system_info.h"

namespace kvr {

namespace {

constexpr std::string_view kInstallSection = "Install";
constexpr std::string_view kInstallPathKey = "InstallPath";
constexpr std::string_view kDeskIconKey = "Deskicon";
constexpr std::string_view kTaskIconKey = "Taskicon";

}  // namespace

bool productIsBeta(Machine& machine) {
  // With no recorded install location, the default folder under Program Files is used.
  std::string folder = readInstallLocation(machine).value_or("");
  if (folder.empty()) {
    folder = GetSpecialFolder(machine, CSIDL_PROGRAM_FILES) + "\\" +
             std::string(kProductFolderName) + "\\";
  }
  const std::filesystem::path ini =
      machine.hostPath(withTrailingBackslash(folder) + "Update\\Update.ini");
  // A folder with no host path counts as not beta.
  if (ini.empty()) return false;
  const TIniFile file(ini, static_cast<unsigned>(machine.ansiCodePage()));
  // Only ver1 = 1 in section Beta counts; a missing file or key reads as 0.
  return file.ReadInteger("Beta", "ver1", 0) == 1;
}

// For a beta: "<AppData>\<product folder> Beta\Main.ini".
std::string userConfigFile(const Machine& machine, bool beta) {
  return GetSpecialFolder(machine, CSIDL_APPDATA) + "\\" + std::string(kProductFolderName) +
         (beta ? " Beta\\" : "\\") + "Main.ini";
}

LoadedUserConfig LoadUserConfig(Machine& machine, const std::string& mainIni) {
  LoadedUserConfig loaded;
  // With no file, the LoadedUserConfig defaults are returned and no folder is chosen.
  if (!fileExists(machine, mainIni)) return loaded;
  const TSafeIniFile ini(machine.hostPath(mainIni), static_cast<unsigned>(machine.ansiCodePage()));

  std::string path = ini.ReadString(kInstallSection, kInstallPathKey, "");
  // Fewer than 2 UTF-16 units counts as unset. After trimming, fewer than 4 also falls back, so
  // "C:\" does.
  bool useDefault = utf16Length(path) < 2;
  if (!useDefault) {
    path = trimControl(path);
    useDefault =
        utf16Length(path) < 4 || CheckDiskSpace(machine, driveOfPath(path), kInstallSpaceBytes);
  }
  if (useDefault) {
    std::optional<std::string> checked = GetVDXSetupPath(machine);
    // Returns with only the flag set: no folder, and the options are not read.
    if (!checked) {
      loaded.noDriveWithRoom = true;
      return loaded;
    }
    path = *checked;
  }
  // The trailing backslash is kept, since the setup's command line puts the folder in as it is.
  path = withTrailingBackslash(path);
  removeFolderIfEmpty(machine, path);
  loaded.installPath = path;

  // Both options are on when the file lacks them.
  loaded.options.desktopIcon = ini.ReadBool(kInstallSection, kDeskIconKey, true);
  loaded.options.taskbarPin = ini.ReadBool(kInstallSection, kTaskIconKey, true);
  return loaded;
}

bool SaveUserConfig(const Machine& machine, const std::string& mainIni,
                    const std::string& installPath, const InstallOptions& options) {
  const std::filesystem::path host = machine.hostPath(mainIni);
  if (host.empty()) return false;
  TSafeIniFile ini(host, static_cast<unsigned>(machine.ansiCodePage()));
  // Returns false without writing when the file refuses to save.
  if (ini.NeverSave()) return false;
  ini.WriteString(kInstallSection, kInstallPathKey, installPath);
  ini.WriteBool(kInstallSection, kDeskIconKey, options.desktopIcon);
  ini.WriteBool(kInstallSection, kTaskIconKey, options.taskbarPin);
  return ini.UpdateFile();
}

}  // namespace kvr
