// The emulated Windows machine of the POSIX backend, kept in a prefix folder:
//   machine.ini   the settings (version, bitness, user, locale, drives, hosts, proxy, ...)
//   drive_c/      drive C:, the system drive, always inside the prefix (other drives as
//                 machine.ini says; Z: is the host root, where the machine creates nothing)
//   registry.db   the registry
//   mutex/        the lock files of named mutexes
// The prefix is KVR_PREFIX, else $XDG_DATA_HOME/kelvra-installer/machine. What is missing is
// created with defaults when the machine is opened.
//
// The queries and registry() may be used from any thread; starting processes and opening
// addresses belong to the main thread.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/posix/machine_config.h"
#include "platform/posix/machine_layout.h"
#include "platform/posix/path_mapper.h"

namespace kvr {

class SqliteRegistryStore;

class PosixMachine final : public Machine {
 public:
  // Opens the machine in prefix, creating the prefix, machine.ini and the folders of the
  // layout where they are missing. Throws std::runtime_error when the prefix is unusable or
  // machine.ini gives no system drive C: inside the prefix (none, the host's root, or a folder
  // elsewhere): the machine never creates folders outside its prefix.
  static std::unique_ptr<PosixMachine> open(const std::filesystem::path& prefix);
  // The prefix that KVR_PREFIX or the XDG data folder names.
  static std::filesystem::path defaultPrefix();

  ~PosixMachine() override;

  const std::filesystem::path& prefix() const { return prefix_; }
  const MachineConfig& config() const { return config_; }
  const MachineLayout& layout() const { return layout_; }
  // Waits for the URL opener programs started so far (tests check what they were given).
  void waitForUrlOpeners();

  WindowsVersion trueVersion() const override { return config_.version; }
  WindowsVersion reportedVersion() const override;
  bool isWorkstation() const override { return config_.workstation; }
  bool is64BitOs() const override { return config_.is64BitOs; }
  bool processIs32Bit() const override { return config_.processIs32Bit; }
  bool elevated() const override { return config_.elevated; }
  std::string userName() const override { return config_.userName; }
  std::uint16_t userUiLanguage() const override { return config_.userUiLanguage; }
  std::uint16_t systemUiLanguage() const override { return config_.systemUiLanguage; }
  std::uint32_t userLocale() const override { return config_.userLocale; }
  std::uint32_t systemLocale() const override { return config_.systemLocale; }
  std::string userLocaleName() const override { return config_.userLocaleName; }
  int ansiCodePage() const override { return config_.ansiCodePage; }

  std::filesystem::path hostPath(const std::string& windowsPath) const override;
  std::string windowsPath(const std::filesystem::path& hostPath) const override;
  DriveType driveType(char letter) const override;
  std::vector<char> drives() const override;
  std::optional<std::uint64_t> freeBytes(const std::string& windowsPath) const override;
  std::string windowsFolder() const override { return layout_.windows; }
  std::string systemFolder() const override;
  std::string tempFolder() const override;
  std::string shellFolder(int csidl) const override;
  std::string environment(const std::string& name) const override;
  std::string programFile() const override;

  ProxySetting proxy() const override { return config_.proxy; }
  std::optional<std::string> resolveHost(const std::string& host, int port) const override;
  std::map<std::string, std::string> hostsMap() const override { return config_.hosts; }
  std::filesystem::path extraCaBundle() const override;

  RegistryStore& registry() override;

  std::unique_ptr<Process> createProcess(const std::string& commandLine,
                                         const std::string& workingDirectory) override;
  int shellExecute(const std::string& file, const std::string& parameters,
                   const std::string& directory,
                   std::unique_ptr<Process>* process = nullptr) override;
  int openUrlInBrowser(const std::string& url) override;
  std::unique_ptr<NamedMutex> acquireNamedMutex(const std::string& name) override;
  bool writeShellLink(const std::string& lnkPath, const ShellLink& link) override;
  [[noreturn]] void terminateSelf() override;

 private:
  PosixMachine(std::filesystem::path prefix, MachineConfig config);
  void createLayout();
  void seedRegistry();

  // The host file of a program named the Windows way: a path, or a bare name searched in the
  // program's folder, the current folder, the system folders and %PATH%. Empty when not found.
  std::filesystem::path findProgram(const std::string& name, bool useAppPaths);
  // Starts a program file with Windows-form arguments; errno-style error when it fails.
  std::unique_ptr<Process> launch(const std::filesystem::path& program,
                                  std::vector<std::string> arguments,
                                  const std::string& workingDirectory, int& error);

  std::filesystem::path prefix_;
  MachineConfig config_;
  MachineLayout layout_;
  PathMapper paths_;
  std::map<std::string, std::string, CaseInsensitiveLess> environment_;
  std::unique_ptr<SqliteRegistryStore> registry_;
  std::vector<std::unique_ptr<Process>> urlOpeners_;
};

}  // namespace kvr
