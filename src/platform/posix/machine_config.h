// The settings of an emulated machine, kept in machine.ini in its prefix. Every setting has a
// default, so a partial file (as tests write them) is completed with the defaults.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace kvr {

class IniDocument;

struct DriveEntry {
  char letter = 'C';   // upper case
  std::string folder;  // host folder; relative to the prefix unless absolute
  DriveType type = DriveType::Fixed;
  std::optional<std::uint64_t> freeBytes;  // reported instead of the host's free space
};

// Orders names without regard to ASCII case, as Windows compares variable names.
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct MachineConfig {
  WindowsVersion version;                         // what the system records for the process
  std::optional<WindowsVersion> reportedVersion;  // what the version query says under a shim
  bool workstation = true;                        // false: a server edition
  bool is64BitOs = true;
  bool processIs32Bit = true;  // this program is a 32-bit process (WOW64 on a 64-bit system)
  bool elevated = true;
  std::string userName = "User";
  std::uint16_t userUiLanguage = 0x0409;
  std::uint16_t systemUiLanguage = 0x0409;
  std::uint32_t userLocale = 0x0409;
  std::uint32_t systemLocale = 0x0409;
  std::string userLocaleName = "en-US";
  int ansiCodePage = 1252;

  std::vector<DriveEntry> drives;  // in letter order
  // "host" or "host:port" (lower case) -> "address:port" or "address".
  std::map<std::string, std::string> hosts;
  ProxySetting proxy;
  std::string extraCaBundle;  // host path; empty: none

  std::string peRunner;                // host command that runs PE files; empty: none
  std::string urlOpener = "xdg-open";  // host command that opens web addresses

  // Emulated environment variables that differ from the machine's defaults; an empty value
  // unsets the variable.
  std::map<std::string, std::string, CaseInsensitiveLess> environment;
  // CSIDLs for which the shell fails, to exercise the callers' fall-backs.
  std::set<int> failingShellFolders;
};

// The defaults: Windows 10 64-bit, a 32-bit elevated process, US English, drive C: in
// "drive_c" and Z: on the host root, the host user's name.
MachineConfig defaultMachineConfig();

// Reads the settings; what is missing or malformed keeps its default.
MachineConfig parseMachineConfig(const IniDocument& ini);

// The text of a complete machine.ini for config, with comments.
std::string machineConfigText(const MachineConfig& config);

// "10.0.19045" -> {10, 0, 19045}; nullopt when it is not three numbers.
std::optional<WindowsVersion> parseWindowsVersion(std::string_view text);
std::string formatWindowsVersion(const WindowsVersion& version);

// "fixed", "removable", ... and back.
std::optional<DriveType> parseDriveType(std::string_view text);
std::string_view driveTypeName(DriveType type);

}  // namespace kvr
