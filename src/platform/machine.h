// Everything the installer needs from Windows. The logic above this layer speaks Windows terms
// (paths like "C:\Program Files (x86)\...\" with trailing backslashes, language IDs, CSIDLs);
// a backend maps them onto a real system. posix/ emulates one Windows machine in a prefix folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvr {

class RegistryStore;

struct WindowsVersion {
  int major = 10;
  int minor = 0;
  int build = 19045;
};

enum class DriveType {
  Unknown = 0,
  NoRootDir = 1,
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  CdRom = 5,
  RamDisk = 6
};

// The WinINet proxy option of the process, as the system reports it.
struct ProxySetting {
  bool enabled = false;
  std::string server;  // e.g. "http=1.2.3.4:8080;https=..." or "host:port"
  std::string bypass;
};

// A started child process. Polled, never blocking the loop.
class Process {
 public:
  virtual ~Process() = default;
  // True once the process has ended; fills the exit code then.
  virtual bool finished() = 0;
  virtual int exitCode() const = 0;
  virtual int pid() const = 0;
};

// A held named mutex; released on destruction (and by the system when the process dies).
class NamedMutex {
 public:
  virtual ~NamedMutex() = default;
};

// Shell-link (.lnk) contents for the desktop shortcut.
struct ShellLink {
  std::string target;  // Windows path of the program
  std::string arguments;
  std::string workingDirectory;
  std::string description;
  std::string iconLocation;
  int iconIndex = 0;
};

// ShellExecute result codes: above 32 is success.
inline constexpr int kShellExecuteOk = 42;
inline constexpr int kShellFileNotFound = 2;    // ERROR_FILE_NOT_FOUND
inline constexpr int kShellPathNotFound = 3;    // ERROR_PATH_NOT_FOUND
inline constexpr int kShellAccessDenied = 5;    // SE_ERR_ACCESSDENIED (also a refused address)
inline constexpr int kShellOutOfMemory = 8;     // SE_ERR_OOM
inline constexpr int kShellBadFormat = 11;      // ERROR_BAD_FORMAT
inline constexpr int kShellNoAssociation = 31;  // SE_ERR_NOASSOC

class Machine {
 public:
  virtual ~Machine() = default;

  // --- Identity -------------------------------------------------------------------------------
  virtual WindowsVersion trueVersion() const = 0;
  // What the version-query function reports (may differ under a compatibility shim).
  virtual WindowsVersion reportedVersion() const = 0;
  // False on a server edition (GetVersionEx's product type).
  virtual bool isWorkstation() const { return true; }
  virtual bool is64BitOs() const = 0;
  // True when this process is 32-bit (so runs under WOW64 on a 64-bit system).
  virtual bool processIs32Bit() const = 0;
  virtual bool elevated() const = 0;
  virtual std::string userName() const = 0;
  virtual std::uint16_t userUiLanguage() const = 0;    // GetUserDefaultUILanguage
  virtual std::uint16_t systemUiLanguage() const = 0;  // GetSystemDefaultUILanguage
  virtual std::uint32_t userLocale() const = 0;        // GetUserDefaultLCID
  virtual std::uint32_t systemLocale() const = 0;      // GetSystemDefaultLCID
  virtual std::string userLocaleName() const = 0;      // e.g. "en-US"
  virtual int ansiCodePage() const = 0;                // e.g. 1252

  // --- Paths and drives -----------------------------------------------------------------------
  // Maps a Windows path ("C:\x\y") to the backend's file system; empty when it maps nowhere.
  virtual std::filesystem::path hostPath(const std::string& windowsPath) const = 0;
  // The Windows form of a host path ("Z:\..." for what lies outside the drive folders).
  virtual std::string windowsPath(const std::filesystem::path& hostPath) const = 0;
  virtual DriveType driveType(char letter) const = 0;
  virtual std::vector<char> drives() const = 0;  // letters that exist, in order
  // Free bytes available to the user on the drive of windowsPath; nullopt on failure.
  virtual std::optional<std::uint64_t> freeBytes(const std::string& windowsPath) const = 0;
  virtual std::string windowsFolder() const = 0;  // "C:\Windows", no trailing backslash
  virtual std::string systemFolder() const = 0;   // "C:\Windows\System32" (SysWOW64 for 32-bit)
  virtual std::string tempFolder() const = 0;     // with trailing backslash
  // The shell's answer for a CSIDL (SHGetSpecialFolderPath without creation); empty on failure.
  virtual std::string shellFolder(int csidl) const = 0;
  // The emulated process environment ("APPDATA", "ProgramFiles(x86)", ...); empty when unset.
  virtual std::string environment(const std::string& name) const = 0;
  // Windows path of the running program's own file.
  virtual std::string programFile() const = 0;

  // --- Network settings -----------------------------------------------------------------------
  virtual ProxySetting proxy() const = 0;
  // Where a request for host:port really goes ("127.0.0.1:8080"), as the hosts map says;
  // nullopt when the name is not mapped.
  virtual std::optional<std::string> resolveHost(const std::string& host, int port) const = 0;
  // All entries of the hosts map ("host[:port]" -> "address:port").
  virtual std::map<std::string, std::string> hostsMap() const = 0;
  // Extra PEM CA bundle trusted besides the system's; empty when none.
  virtual std::filesystem::path extraCaBundle() const = 0;

  // --- Registry -------------------------------------------------------------------------------
  virtual RegistryStore& registry() = 0;

  // --- Processes and shell --------------------------------------------------------------------
  // CreateProcess: commandLine is split by the Windows rules; a native executable runs as it is,
  // a PE file through the configured runner. nullptr when it cannot be started.
  virtual std::unique_ptr<Process> createProcess(const std::string& commandLine,
                                                 const std::string& workingDirectory) = 0;
  // ShellExecute "open" of a program with parameters; the result code follows ShellExecute
  // (above 32 success). The started process is returned through process when asked for.
  virtual int shellExecute(const std::string& file, const std::string& parameters,
                           const std::string& directory,
                           std::unique_ptr<Process>* process = nullptr) = 0;
  // Opens a web address in the browser: http and https only; ShellExecute-like result code.
  virtual int openUrlInBrowser(const std::string& url) = 0;
  // Takes the named mutex; nullptr when another process holds it.
  virtual std::unique_ptr<NamedMutex> acquireNamedMutex(const std::string& name) = 0;
  // Writes a shell-link file at the Windows path lnkPath. False on failure.
  virtual bool writeShellLink(const std::string& lnkPath, const ShellLink& link) = 0;
  // TerminateProcess on the own process with exit code 0.
  [[noreturn]] virtual void terminateSelf() = 0;
};

// The machine this program runs on: the POSIX backend opens (and on first use creates) the
// emulated machine in the prefix that KVR_PREFIX names, else in
// $XDG_DATA_HOME/kelvra-installer/machine. Throws std::runtime_error when it is unusable.
std::unique_ptr<Machine> openMachine();
// The same, but a program with a machine of its own names the folder used when KVR_PREFIX is
// not set. A backend on a real Windows machine ignores it.
std::unique_ptr<Machine> openMachine(const std::filesystem::path& ownPrefix);

}  // namespace kvr
