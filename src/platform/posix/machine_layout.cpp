/*
 * Derives every Windows folder path of the emulated machine from its configuration. From those
 * paths it builds the starting environment, the shell's folder answers and the list of folders to
 * create. machineLayout alone chooses between the Vista-and-later and XP profile trees and between
 * 32- and 64-bit program folders. defaultEnvironment, shellFolderPath and layoutFolders take that
 * layout together with a configuration, so callers pass the layout built from that same
 * configuration.
 */
#include "platform/posix/machine_layout.h"

namespace kvr {

namespace {

bool vistaOrLater(const MachineConfig& config) {
  // Major version 6 and above selects the Users and ProgramData tree, and lower versions the
  // Documents and Settings tree. The environment and shell-folder code repeat the same test.
  return config.version.major >= 6;
}

// CSIDL numbers.
enum : int {
  kDesktop = 0x00,
  kPrograms = 0x02,
  kPersonal = 0x05,
  kStartup = 0x07,
  kStartMenu = 0x0B,
  kDesktopDirectory = 0x10,
  kFonts = 0x14,
  kCommonStartMenu = 0x16,
  kCommonPrograms = 0x17,
  kCommonDesktopDirectory = 0x19,
  kAppData = 0x1A,
  kLocalAppData = 0x1C,
  kCommonAppData = 0x23,
  kWindows = 0x24,
  kSystem = 0x25,
  kProgramFiles = 0x26,
  kProfile = 0x28,
  kSystemX86 = 0x29,
  kProgramFilesX86 = 0x2A,
  kProgramFilesCommon = 0x2B,
  kProgramFilesCommonX86 = 0x2C,
  kCommonDocuments = 0x2E,
};

}  // namespace

MachineLayout machineLayout(const MachineConfig& config) {
  MachineLayout l;
  l.systemDrive = "C:";  // the machine refuses a configuration without it
  l.windows = l.systemDrive + "\\Windows";
  l.system32 = l.windows + "\\System32";
  l.programFiles = l.systemDrive + "\\Program Files";
  // On a 32-bit system, sysWow64 and programFilesX86 stay empty, so their users test is64BitOs
  // first.
  if (config.is64BitOs) {
    l.sysWow64 = l.windows + "\\SysWOW64";
    l.programFilesX86 = l.systemDrive + "\\Program Files (x86)";
  }
  // Only a 32-bit process on a 64-bit system sees the x86 folder as its Program Files. Example:
  // both flags true give C:\Program Files (x86).
  l.processProgramFiles =
      config.is64BitOs && config.processIs32Bit ? l.programFilesX86 : l.programFiles;
  if (vistaOrLater(config)) {
    l.commonAppData = l.systemDrive + "\\ProgramData";
    l.allUsersProfile = l.commonAppData;
    l.publicProfile = l.systemDrive + "\\Users\\Public";
    // The user name goes into the path unchanged. The config reader accepts only names without
    // path separators, so the profile is one folder below Users.
    l.profile = l.systemDrive + "\\Users\\" + config.userName;
    l.appData = l.profile + "\\AppData\\Roaming";
    l.localAppData = l.profile + "\\AppData\\Local";
    l.documents = l.profile + "\\Documents";
    l.commonDesktop = l.publicProfile + "\\Desktop";
    l.commonDocuments = l.publicProfile + "\\Documents";
    l.userTemp = l.localAppData + "\\Temp";
  } else {
    // On XP the common application data lies inside All Users, and publicProfile stays empty.
    const std::string settings = l.systemDrive + "\\Documents and Settings";
    l.allUsersProfile = settings + "\\All Users";
    l.commonAppData = l.allUsersProfile + "\\Application Data";
    l.profile = settings + "\\" + config.userName;
    l.appData = l.profile + "\\Application Data";
    l.localAppData = l.profile + "\\Local Settings\\Application Data";
    l.documents = l.profile + "\\My Documents";
    l.commonDesktop = l.allUsersProfile + "\\Desktop";
    l.commonDocuments = l.allUsersProfile + "\\Documents";
    l.userTemp = l.profile + "\\Local Settings\\Temp";
  }
  // Both trees keep the desktop directly under the profile, so it is set once after the branch.
  l.desktop = l.profile + "\\Desktop";
  l.windowsTemp = l.windows + "\\Temp";
  return l;
}

std::map<std::string, std::string, CaseInsensitiveLess> defaultEnvironment(
    const MachineConfig& config, const MachineLayout& l) {
  std::map<std::string, std::string, CaseInsensitiveLess> env;
  const bool wow64 = config.is64BitOs && config.processIs32Bit;
  env["ALLUSERSPROFILE"] = l.allUsersProfile;
  env["APPDATA"] = l.appData;
  env["CommonProgramFiles"] = l.processProgramFiles + "\\Common Files";
  env["COMPUTERNAME"] = "KVR-PC";
  env["ComSpec"] = l.system32 + "\\cmd.exe";
  env["HOMEDRIVE"] = l.systemDrive;
  // HOMEPATH is the profile minus its drive: C:\Users\User gives \Users\User. Every profile above
  // starts with systemDrive.
  env["HOMEPATH"] = l.profile.substr(l.systemDrive.size());
  env["NUMBER_OF_PROCESSORS"] = "2";
  env["OS"] = "Windows_NT";
  env["Path"] = l.system32 + ";" + l.windows + ";" + l.system32 + "\\Wbem";
  env["PATHEXT"] = ".COM;.EXE;.BAT;.CMD;.VBS;.JS;.WSH;.MSC";
  // AMD64 only for a 64-bit process on a 64-bit system. A 32-bit system and a WOW64 process both
  // report x86, and WOW64 adds PROCESSOR_ARCHITEW6432 below.
  env["PROCESSOR_ARCHITECTURE"] = config.is64BitOs && !config.processIs32Bit ? "AMD64" : "x86";
  env["ProgramFiles"] = l.processProgramFiles;
  env["SystemDrive"] = l.systemDrive;
  env["SystemRoot"] = l.windows;
  env["TEMP"] = l.userTemp;
  env["TMP"] = l.userTemp;
  env["USERNAME"] = config.userName;
  env["USERPROFILE"] = l.profile;
  env["windir"] = l.windows;
  // Before major version 6 these variables are absent rather than empty.
  if (config.version.major >= 6) {
    env["LOCALAPPDATA"] = l.localAppData;
    env["ProgramData"] = l.commonAppData;
    env["PUBLIC"] = l.publicProfile;
  }
  // These exist only on a 64-bit system, where ProgramW6432 names the native folder whatever the
  // process bitness.
  if (config.is64BitOs) {
    env["ProgramFiles(x86)"] = l.programFilesX86;
    env["CommonProgramFiles(x86)"] = l.programFilesX86 + "\\Common Files";
    env["ProgramW6432"] = l.programFiles;
    env["CommonProgramW6432"] = l.programFiles + "\\Common Files";
  }
  if (wow64) env["PROCESSOR_ARCHITEW6432"] = "AMD64";
  return env;
}

std::string shellFolderPath(const MachineConfig& config, const MachineLayout& l, int csidl) {
  // Vista and later keep the Start Menu under the roaming application data. XP keeps it in the
  // profile, and keeps the common one in All Users.
  const std::string startMenu = config.version.major >= 6
                                    ? l.appData + "\\Microsoft\\Windows\\Start Menu"
                                    : l.profile + "\\Start Menu";
  const std::string commonStartMenu = config.version.major >= 6
                                          ? l.commonAppData + "\\Microsoft\\Windows\\Start Menu"
                                          : l.allUsersProfile + "\\Start Menu";
  // A 32-bit system has no separate x86 folder, so the x86 CSIDLs answer with the native Program
  // Files.
  const std::string x86Files = config.is64BitOs ? l.programFilesX86 : l.programFiles;
  // Only the low byte selects the folder. Example: 0x801A masks to 0x1A and returns appData.
  switch (csidl & 0xFF) {
    case kDesktop:
    case kDesktopDirectory:
      return l.desktop;
    case kPrograms:
      return startMenu + "\\Programs";
    case kPersonal:
      return l.documents;
    case kStartup:
      return startMenu + "\\Programs\\Startup";
    case kStartMenu:
      return startMenu;
    case kFonts:
      return l.windows + "\\Fonts";
    case kCommonStartMenu:
      return commonStartMenu;
    case kCommonPrograms:
      return commonStartMenu + "\\Programs";
    case kCommonDesktopDirectory:
      return l.commonDesktop;
    case kAppData:
      return l.appData;
    case kLocalAppData:
      return l.localAppData;
    case kCommonAppData:
      return l.commonAppData;
    case kWindows:
      return l.windows;
    case kSystem:
      return l.system32;
    case kSystemX86:
      // SysWOW64 on a 64-bit system, System32 otherwise.
      return config.is64BitOs ? l.sysWow64 : l.system32;
    case kProgramFiles:
      return l.processProgramFiles;
    case kProfile:
      return l.profile;
    case kProgramFilesX86:
      return x86Files;
    case kProgramFilesCommon:
      return l.processProgramFiles + "\\Common Files";
    case kProgramFilesCommonX86:
      return x86Files + "\\Common Files";
    case kCommonDocuments:
      return l.commonDocuments;
    default:
      // An unknown CSIDL gives an empty string, which PosixMachine::shellFolder passes on as no
      // folder.
      return {};
  }
}

std::vector<std::string> layoutFolders(const MachineConfig& config, const MachineLayout& l) {
  // The fixed system folders come first. The 64-bit folders are added only when the layout has
  // them, so no empty path is listed.
  std::vector<std::string> folders = {
      l.windows,     l.system32,     l.windows + "\\Fonts",
      l.windowsTemp, l.programFiles, l.programFiles + "\\Common Files"};
  if (config.is64BitOs) {
    folders.push_back(l.sysWow64);
    folders.push_back(l.programFilesX86);
    folders.push_back(l.programFilesX86 + "\\Common Files");
  }
  // These are created up front so that PosixMachine::shellFolder, which answers only for existing
  // folders, finds them. The start menu is not listed itself; the Programs and Startup paths lie
  // below it.
  for (int csidl :
       {kDesktop, kPersonal, kPrograms, kStartup, kCommonPrograms, kCommonDesktopDirectory,
        kAppData, kLocalAppData, kCommonAppData, kProfile, kCommonDocuments}) {
    folders.push_back(shellFolderPath(config, l, csidl));
  }
  // The user's temp folder, which TMP and TEMP name by default.
  folders.push_back(l.userTemp);
  return folders;
}

}  // namespace kvr
