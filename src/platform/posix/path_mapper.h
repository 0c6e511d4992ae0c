// Windows paths onto the host file system through the drive table: "C:\Users\x" lies in the
// folder of drive C:, and every host path has a Windows form (Z: is the host root by default).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/machine_config.h"

namespace kvr {

// A Windows path taken apart: drive letter (0 for a relative path) and its components with
// "." and ".." already applied (".." never climbs above the drive's root).
struct WindowsPathParts {
  char drive = 0;
  bool rooted = false;  // "\x" without a drive: the root of the current drive
  std::vector<std::string> components;
};

// nullopt for what has no meaning here: UNC and device paths, embedded zero characters.
std::optional<WindowsPathParts> parseWindowsPath(std::string_view path);

class PathMapper {
 public:
  PathMapper(std::filesystem::path prefix, const std::vector<DriveEntry>& drives);

  // The host path for a Windows path; existing components are matched without regard to case.
  // A relative Windows path maps to a relative host path. Empty when it maps nowhere.
  std::filesystem::path hostPath(std::string_view windowsPath) const;
  // "X:\a\b" for a host path inside a drive's folder (the deepest one wins); empty when none.
  std::string windowsPath(const std::filesystem::path& hostPath) const;
  // The host folder of a drive; empty when there is no such drive.
  std::filesystem::path driveFolder(char letter) const;

 private:
  struct Drive {
    char letter;
    std::filesystem::path folder;     // absolute, lexically normal
    std::filesystem::path canonical;  // symbolic links resolved, when it exists
  };
  const Drive* findDrive(char letter) const;

  std::vector<Drive> drives_;
};

// Appends name to folder, or the entry of folder whose name equals it without regard to case
// when that is what exists.
std::filesystem::path appendMatchingCase(const std::filesystem::path& folder,
                                         const std::string& name);

}  // namespace kvr
