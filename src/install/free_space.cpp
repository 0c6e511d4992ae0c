/*
 * Decides whether a drive letter is a fixed drive with enough free space. It also rewrites a path
 * onto the first fixed drive from the machine's drive list that passes that test. The free-space
 * query is made on the drive's root, built from its first two characters.
 */
#include "install/free_space.h"

#include <cctype>

#include "install/path_text.h"

namespace kvr {

namespace {

char upperAscii(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// "C:" or "C:\" and nothing else.
bool isDriveRoot(std::string_view drive) {
  // driveOfPath must recognise a drive, and only the bare letter-colon form or that form plus one
  // backslash passes, so "C:\Games" is not a root.
  return !driveOfPath(drive).empty() &&
         (drive.size() == 2 || (drive.size() == 3 && drive[2] == '\\'));
}

}  // namespace

bool isFixedDrive(const Machine& machine, std::string_view drive) {
  return isDriveRoot(drive) && machine.driveType(drive[0]) == DriveType::Fixed;
}

bool CheckDiskSpace(const Machine& machine, std::string_view drive, std::uint64_t threshold) {
  if (!isFixedDrive(machine, drive)) return true;
  const std::optional<std::uint64_t> free =
      machine.freeBytes(std::string(drive.substr(0, 2)) + "\\");
  if (!free) return false;
  return *free < threshold;
}

std::string moveToDriveWithRoom(const Machine& machine, const std::string& path,
                                std::uint64_t threshold) {
  const std::string drive = driveOfPath(path);
  if (drive.empty()) return path;
  for (char letter : machine.drives()) {
    const std::string candidate = std::string(1, letter) + ":";
    if (machine.driveType(letter) != DriveType::Fixed) continue;
    if (CheckDiskSpace(machine, candidate, threshold)) continue;
    // Example: path "d:\Apps\X" with drive D and candidate "E:" gives "E:\Apps\X". When no "D:\"
    // appears, the path is returned unchanged and no later drive is tried.
    for (std::size_t at = 0; at + 3 <= path.size(); ++at) {
      if (upperAscii(path[at]) == upperAscii(drive[0]) && path[at + 1] == ':' &&
          path[at + 2] == '\\') {
        return path.substr(0, at) + candidate + "\\" + path.substr(at + 3);
      }
    }
    return path;
  }
  return path;
}

}  // namespace kvr
