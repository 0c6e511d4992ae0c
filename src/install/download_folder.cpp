/*
 * Builds the download folder under the machine-wide application-data folder and, when its drive is
 * short of room, moves it with moveToDriveWithRoom. An exception, or a folder path with no drive,
 * falls back to programFolder.
 */
#include "install/download_folder.h"

#include <exception>

#include "install/free_space.h"
#include "install/path_text.h"
#include "install/product_constants.h"
#include "install/windows_files.h"
#include "platform/system_info.h"

namespace kvr {

std::optional<std::string> GetDownloadPath(const Machine& machine) {
  try {
    const std::string common = GetSpecialFolder(machine, CSIDL_COMMON_APPDATA);
    if (driveOfPath(common).empty()) return programFolder(machine);
    std::string path =
        withTrailingBackslash(common) + std::string(kProductFolderName) + "\\Downloader\\";
    // A true result means too little space; it is checked again after the move.
    if (CheckDiskSpace(machine, driveOfPath(path), kDownloadSpaceBytes)) {
      path = moveToDriveWithRoom(machine, path, kDownloadSpaceBytes);
      if (CheckDiskSpace(machine, driveOfPath(path), kDownloadSpaceBytes)) return std::nullopt;
    }
    return path;
  } catch (const std::exception&) {
    return programFolder(machine);
  }
}

}  // namespace kvr
