// Where Windows keeps its folders on the emulated machine, by version and bitness: the
// profile folders of Vista and later ("C:\Users\<user>") or of XP ("C:\Documents and
// Settings\<user>"), the program folders of a 64-bit system, and the environment variables and
// shell answers built from them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/posix/machine_config.h"

namespace kvr {

// Windows paths without trailing backslash.
struct MachineLayout {
  std::string systemDrive;  // "C:"
  std::string windows;
  std::string system32;
  std::string sysWow64;         // empty on a 32-bit system
  std::string programFiles;     // the native one
  std::string programFilesX86;  // empty on a 32-bit system
  std::string commonAppData;    // C:\ProgramData
  std::string allUsersProfile;
  std::string publicProfile;  // Vista and later only
  std::string profile;
  std::string appData;
  std::string localAppData;
  std::string desktop;
  std::string documents;
  std::string commonDesktop;
  std::string commonDocuments;
  std::string userTemp;
  std::string windowsTemp;

  // What a program of the configured bitness sees as its program folder.
  std::string processProgramFiles;
};

MachineLayout machineLayout(const MachineConfig& config);

// The process environment a program of the configured machine starts with.
std::map<std::string, std::string, CaseInsensitiveLess> defaultEnvironment(
    const MachineConfig& config, const MachineLayout& layout);

// The shell's folder for a CSIDL (flag bits ignored); empty for one it does not know.
std::string shellFolderPath(const MachineConfig& config, const MachineLayout& layout, int csidl);

// Every folder of the layout, parents first, to create on first use.
std::vector<std::string> layoutFolders(const MachineConfig& config, const MachineLayout& layout);

}  // namespace kvr
