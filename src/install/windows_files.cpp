/*
 * Answers file-system questions and makes changes given Windows-style paths. Each path is first
 * mapped to a host path through the machine, then checked or changed with std::filesystem using
 * error codes, so no call here throws. A path the machine cannot map (an empty host path) counts
 * as absent, and the change fails or is skipped.
 */
#include "install/windows_files.h"

#include <filesystem>

#include "install/path_text.h"

namespace kvr {

namespace fs = std::filesystem;

namespace {

// What Windows refuses in a folder name that the path checks let through.
bool creatableFolderPath(const std::string& path) {
  // driveOfPath must find a drive. Characters below 32 are refused, and so is any colon except the
  // drive's own at index 1, so "C:\a:b" fails at index 4.
  if (driveOfPath(path).empty()) return false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (c < 32 || (c == ':' && i != 1)) return false;
  }
  return true;
}

}  // namespace

bool fileExists(const Machine& machine, const std::string& windowsPath) {
  if (windowsPath.empty()) return false;
  const fs::path host = machine.hostPath(windowsPath);
  std::error_code error;
  // A filesystem error is swallowed and reads as false, the same as a missing file.
  return !host.empty() && fs::is_regular_file(host, error);
}

bool folderExists(const Machine& machine, const std::string& windowsPath) {
  if (windowsPath.empty()) return false;
  const fs::path host = machine.hostPath(windowsPath);
  std::error_code error;
  return !host.empty() && fs::is_directory(host, error);
}

bool createFolderTree(const Machine& machine, const std::string& windowsPath) {
  if (!creatableFolderPath(windowsPath)) return false;
  const fs::path host = machine.hostPath(windowsPath);
  if (host.empty()) return false;
  std::error_code error;
  fs::create_directories(host, error);
  // The result of create_directories is not used; success is judged by whether the folder exists
  // afterwards, so a folder that already existed also gives true.
  return fs::is_directory(host, error);
}

void removeFolderIfEmpty(const Machine& machine, const std::string& windowsPath) {
  // A drive's root is never removed, even when empty.
  const std::string drive = driveOfPath(windowsPath);
  // A path that is only the drive plus backslashes, such as "C:\\\\", stops here.
  if (windowsPath.find_first_not_of("\\", drive.size()) == std::string::npos) return;
  const fs::path host = machine.hostPath(windowsPath);
  // This also stops roots that are written differently but map to the same host path.
  if (host == machine.hostPath(drive + "\\")) return;
  std::error_code error;
  // An error raised by is_empty means the check failed, so the folder is kept.
  if (host.empty() || !fs::is_directory(host, error) || !fs::is_empty(host, error) || error) {
    return;
  }
  fs::remove(host, error);
}

std::string programFolder(const Machine& machine) {
  const std::string self = machine.programFile();
  const std::size_t slash = self.find_last_of('\\');
  // "C:\Setup\kvr.exe" gives "C:\Setup\"; a program file name without any backslash gives an empty
  // string.
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
}

}  // namespace kvr
