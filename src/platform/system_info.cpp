/*
 * Answers questions about the emulated machine (version names, WOW64, user name, special folders
 * and file version strings) and opens web addresses. Application data folders are found in steps:
 * the machine's shell folder, then the "Shell Folders" registry value, then a path built from the
 * drive, the user name and whether the reported major version is 6 or more, each accepted only
 * when the directory exists on the host. OpenUrl takes only web addresses and, when the shell
 * fails, falls back to iexplore.exe under Program Files or the one named by the App Paths key.
 * Registry reads use TRegistry, and its exceptions are caught here.
 */
#include "platform/system_info.h"

#include <array>
#include <cctype>
#include <exception>
#include <filesystem>

#include "base/text.h"
#include "platform/pe_version.h"
#include "platform/registry.h"
#include "platform/web_address.h"

namespace kvr {

namespace {

// An empty host mapping or an error counts as missing; the error_code overload keeps is_directory
// from throwing.
bool folderExists(const Machine& machine, const std::string& windowsPath) {
  if (windowsPath.empty()) return false;
  std::filesystem::path host = machine.hostPath(windowsPath);
  std::error_code error;
  return !host.empty() && std::filesystem::is_directory(host, error);
}

bool fileExists(const Machine& machine, const std::string& windowsPath) {
  if (windowsPath.empty()) return false;
  std::filesystem::path host = machine.hostPath(windowsPath);
  std::error_code error;
  return !host.empty() && std::filesystem::is_regular_file(host, error);
}

// The variable trimmed; empty counts as missing.
std::string environmentValue(const Machine& machine, const std::string& name) {
  return trimControl(machine.environment(name));
}

// The size check keeps a drive root intact: "C:\" stays, "C:\Data\" becomes "C:\Data".
std::string withoutTrailingBackslash(std::string path) {
  if (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

// Uses the reported version, not the true one.
bool vistaOrLater(const Machine& machine) {
  return machine.reportedVersion().major >= 6;
}

// The first two characters of a path ("C:"), counted in characters, not bytes.
std::string driveOf(const std::string& path) {
  // Converted to UTF-32 so that a multi-byte first character is not split.
  std::u32string text = utf8ToUtf32(path);
  return utf32ToUtf8(text.substr(0, 2));
}

std::string specialFolderFallback(const Machine& machine, int csidl) {
  const std::string drive = driveOf(machine.systemFolder());
  const std::string user = GetUserName(machine);
  const bool vista = vistaOrLater(machine);
  const bool wow64 = IsWow64(machine);
  auto firstTry = [&](const std::string& name, const std::string& otherwise) {
    std::string value = environmentValue(machine, name);
    return value.empty() ? otherwise : value;
  };
  switch (csidl) {
    case CSIDL_APPDATA:
      return firstTry("APPDATA",
                      vista ? drive + "\\Users\\" + user + "\\AppData\\Roaming"
                            : drive + "\\Documents and Settings\\" + user + "\\Application Data");
    case CSIDL_LOCAL_APPDATA:
      return firstTry("LOCALAPPDATA", vista ? drive + "\\Users\\" + user + "\\AppData\\Local"
                                            : drive + "\\Documents and Settings\\" + user +
                                                  "\\Local Settings\\Application Data");
    case CSIDL_COMMON_APPDATA:
      return firstTry("ProgramData",
                      vista ? drive + "\\ProgramData"
                            : drive + "\\Documents and Settings\\All Users\\Application Data");
    case CSIDL_PROGRAM_FILES:
      // Under WOW64 the x86 variables and folders are used instead.
      return wow64 ? firstTry("ProgramFiles(x86)", drive + "\\Program Files (x86)")
                   : firstTry("ProgramFiles", drive + "\\Program Files");
    case CSIDL_PROFILE:
      return firstTry("USERPROFILE", vista ? drive + "\\Users\\" + user
                                           : drive + "\\Documents and Settings\\" + user);
    case CSIDL_PROGRAM_FILES_COMMON:
      return wow64 ? firstTry("CommonProgramFiles(x86)",
                              drive + "\\Program Files (x86)\\Common Files")
                   : firstTry("CommonProgramFiles", drive + "\\Program Files\\Common Files");
    default:
      // Other CSIDLs give "", so GetSpecialFolder keeps the machine's own answer.
      return {};
  }
}

// Step 2 of the TAppFrame chain: the "Shell Folders" value, opened for querying values only.
std::string shellFoldersValue(Machine& machine, RegistryHive hive, const std::string& name) {
  // Any exception, such as a value that is not a string, gives "" so the caller moves to the next
  // step.
  try {
    TRegistry registry(machine, kKeyQueryValue);
    registry.SetRootKey(hive);
    if (!registry.OpenKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                          false)) {
      return {};
    }
    if (!registry.ValueExists(name)) return {};
    return withoutTrailingBackslash(trimControl(registry.ReadString(name)));
  } catch (const std::exception&) {
    return {};
  }
}

std::string appDataFolder(Machine& machine, bool common) {
  std::string folder = machine.shellFolder(common ? CSIDL_COMMON_APPDATA : CSIDL_APPDATA);
  // Step 1: the machine's shell folder, used only when it exists on the host.
  if (folderExists(machine, folder)) return withoutTrailingBackslash(folder);

  folder = common ? shellFoldersValue(machine, RegistryHive::LocalMachine, "Common AppData")
                  : shellFoldersValue(machine, RegistryHive::CurrentUser, "AppData");
  if (folderExists(machine, folder)) return folder;

  // The drive comes from the Windows folder here, while specialFolderFallback takes it from the
  // system folder.
  const std::string drive = driveOf(machine.windowsFolder());
  const std::string user = GetUserName(machine);
  if (vistaOrLater(machine)) {
    folder = common ? drive + "\\ProgramData" : drive + "\\Users\\" + user + "\\AppData\\Roaming";
  } else {
    folder = common ? drive + "\\Documents and Settings\\All Users\\Application Data"
                    : drive + "\\Documents and Settings\\" + user + "\\Application Data";
  }
  // "" when none of the three steps finds an existing folder.
  return folderExists(machine, folder) ? folder : std::string();
}

constexpr std::array<const char*, 11> kVersionStringNames = {
    "Comments",     "CompanyName",    "FileDescription", "FileVersion",
    "InternalName", "LegalCopyright", "LegalTrademarks", "OriginalFileName",
    "ProductName",  "ProductVersion", "WOW Version"};

// Products whose presence makes web addresses open in Internet Explorer.
constexpr std::array<const char*, 4> kInternetExplorerProducts = {"360TotalSecurity",
                                                                  "MPC AdCleaner", "MPC", "iSafe"};

bool anyInternetExplorerProduct(Machine& machine) {
  for (const char* product : kInternetExplorerProducts) {
    // A fresh TRegistry per product; the relative path is taken from the HKLM root because no key
    // is open yet, and the first Uninstall key found ends the loop.
    TRegistry registry(machine, kKeyRead);
    registry.SetRootKey(RegistryHive::LocalMachine);
    if (registry.OpenKeyReadOnly(
            std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + product)) {
      return true;
    }
  }
  return false;
}

}  // namespace

WindowsVersion GetTrueVersion(const Machine& machine) {
  return machine.trueVersion();
}

std::string windowsNameOf(const WindowsVersion& v, bool workstation, bool x64Processor) {
  if (v.major == 3 || v.major == 4) return "Windows NT";
  if (v.major == 5) {
    switch (v.minor) {
      case 0:
        return "Windows 2000";
      case 1:
        return "Windows XP";
      case 2:
        // Version 5.2 is named XP only for a workstation whose flag passed as x64Processor is set;
        // callers pass is64BitOs there.
        return workstation && x64Processor ? "Windows XP" : "Windows 2003 Server";
      default:
        return {};
    }
  }
  if (v.major == 6) {
    switch (v.minor) {
      case 0:
        return "Windows Vista";
      case 1:
        return "Windows 7";
      case 2:
      case 3:
        return "Windows 8";
      case 4:
        return "Windows 10";
      default:
        return {};
    }
  }
  // Major 10 is split by build: 22000 or more gives "Windows 11"; majors not listed above give "".
  if (v.major == 10) return v.build >= 22000 ? "Windows 11" : "Windows 10";
  if (v.major > 10) return "Windows 11";
  return {};
}

std::string GetWindowsName(const Machine& machine, bool useTrueVersion) {
  return windowsNameOf(useTrueVersion ? machine.trueVersion() : machine.reportedVersion(),
                       machine.isWorkstation(), machine.is64BitOs());
}

bool IsWow64(const Machine& machine) {
  return machine.is64BitOs() && machine.processIs32Bit();
}

std::string GetUserName(const Machine& machine) {
  return machine.userName();
}

std::string GetSpecialFolder(const Machine& machine, int csidl) {
  std::string answer = machine.shellFolder(csidl);
  // An answer of two or fewer UTF-16 units, such as "C:", is treated as unusable.
  if (utf16Length(answer) > 2) return answer;
  std::string fallback = specialFolderFallback(machine, csidl);
  // When no fallback applies the short answer is still returned.
  return fallback.empty() ? answer : fallback;
}

TAppFrame::TAppFrame(Machine& machine)
    : userAppData_(appDataFolder(machine, false)), commonAppData_(appDataFolder(machine, true)) {
  const std::string self = machine.programFile();
  if (auto slash = self.find_last_of('\\'); slash != std::string::npos) {
    // The slash is kept: "C:\App\setup.exe" gives "C:\App\"; a name without a backslash leaves
    // programFolder_ unset.
    programFolder_ = self.substr(0, slash + 1);
  }
}

std::string GetFileVersionText(const Machine& machine, const std::string& file, int kind,
                               const std::string& defaultValue) {
  const std::filesystem::path host = machine.hostPath(file);
  // A path with no host mapping or no readable version info gives defaultValue, but a kind outside
  // 0 to 10 gives "" and a missing string gives "".
  if (host.empty()) return defaultValue;
  auto info = readPeVersionInfoFile(host);
  if (!info) return defaultValue;
  if (kind < 0 || kind >= static_cast<int>(kVersionStringNames.size())) return {};
  return info->preferredString(kVersionStringNames[kind]).value_or("");
}

int OpenUrl(Machine& machine, const std::string& url) {
  // Only web addresses: a file, script or other scheme given here would be run by the shell.
  if (!isWebAddress(url)) return kShellAccessDenied;
  int result = 0;
  try {
    const WindowsVersion version = GetTrueVersion(machine);
    // Decided by the true version, not the reported one.
    if (version.major >= 10 && version.build >= 10586 && anyInternetExplorerProduct(machine)) {
      result = machine.shellExecute("IExplore.EXE", url, "");
    } else {
      result = machine.shellExecute(url, "", "");
    }
    // A result above 32 counts as success here, and so does 29; any other result tries
    // iexplore.exe.
    if (result <= 32 && result != 29) {
      std::string explorer = GetSpecialFolder(machine, CSIDL_PROGRAM_FILES);
      if (!explorer.ends_with('\\')) explorer += '\\';
      explorer += "Internet Explorer\\iexplore.exe";
      // When the file is not found, the App Paths key's default value is used instead; if that key
      // cannot be opened the path stays "" and is still passed to shellExecute.
      if (!fileExists(machine, explorer)) {
        TRegistry registry(machine, kKeyRead);
        registry.SetRootKey(RegistryHive::LocalMachine);
        explorer.clear();
        if (registry.OpenKeyReadOnly(
                "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE")) {
          explorer = registry.ReadString("");
        }
      }
      result = machine.shellExecute(explorer, url, "");
    }
  } catch (const std::exception&) {
    // Any exception in the steps above ends with a direct IExplore.EXE launch.
    result = machine.shellExecute("IExplore.EXE", url, "");
  }
  return result;
}

}  // namespace kvr
