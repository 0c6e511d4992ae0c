/*
 * Works out the default install folder, either from an existing installation's uninstall key or
 * from the native Program Files folder. When space runs short, it moves that folder to another
 * fixed drive. defaultDestination feeds GetVDXSetupPath, which checks space with CheckDiskSpace
 * before and after moveToDriveWithRoom.
 */
#include "install/destination_folder.h"

#include <exception>

#include "base/text.h"
#include "install/free_space.h"
#include "install/path_text.h"
#include "install/product_constants.h"
#include "install/windows_files.h"
#include "platform/registry.h"
#include "platform/system_info.h"

namespace kvr {

namespace {

constexpr std::string_view kX86Suffix = " (x86)";

// The Program Files folder the 32-bit installer sees, without its " (x86)": the native one.
std::string nativeProgramFiles(const Machine& machine) {
  std::string folder = GetSpecialFolder(machine, CSIDL_PROGRAM_FILES);
  if (folder.size() >= kX86Suffix.size() &&
      equalsIgnoreCase(std::string_view(folder).substr(folder.size() - kX86Suffix.size()),
                       kX86Suffix)) {
    // Example: "C:\Program Files (x86)" becomes "C:\Program Files"; a folder without the suffix is
    // kept.
    folder.resize(folder.size() - kX86Suffix.size());
  }
  return folder;
}

}  // namespace

std::optional<std::string> readInstallLocation(Machine& machine) {
  // Read access is all this needs; the key belongs to the product's setup.
  TRegistry registry(machine, kKeyRead | kKeyWow64_32Key);
  registry.SetRootKey(RegistryHive::LocalMachine);
  if (!registry.OpenKey("\\" + std::string(kUninstallKey), false)) return std::nullopt;
  try {
    return registry.ReadString(std::string(kInstallLocationValue));
  } catch (const ERegistryException&) {
    // The key exists but the value is not readable text: this returns empty rather than nullopt,
    // so the caller still knows the product is installed.
    return std::string();
  }
}

DefaultDestination defaultDestination(Machine& machine) {
  DefaultDestination result;
  std::string folder;
  if (std::optional<std::string> location = readInstallLocation(machine)) {
    result.alreadyInstalled = true;
    folder = *location;
  }
  // An existing key with an empty location still marks the product installed, but the built-in
  // folder is used.
  if (folder.empty()) {
    folder = nativeProgramFiles(machine) + "\\" + std::string(kProductFolderName) + "\\";
  }
  result.folder = withTrailingBackslash(folder);
  return result;
}

std::optional<std::string> GetVDXSetupPath(Machine& machine) {
  try {
    std::string path = defaultDestination(machine).folder;
    // A true result means the drive is short of room; a second true after the move means no drive
    // fits.
    if (CheckDiskSpace(machine, driveOfPath(path), kInstallSpaceBytes)) {
      path = moveToDriveWithRoom(machine, path, kInstallSpaceBytes);
      if (CheckDiskSpace(machine, driveOfPath(path), kInstallSpaceBytes)) return std::nullopt;
    }
    return path;
  } catch (const std::exception&) {
    return programFolder(machine) + std::string(kProductFolderName) + "\\";
  }
}

}  // namespace kvr
