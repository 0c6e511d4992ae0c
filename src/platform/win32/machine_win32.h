// The Windows machine the program runs on: every query goes to the system itself. Paths are the
// system's own, so hostPath and windowsPath only normalise separators; there is no hosts map and
// no extra CA bundle.
//
// The queries and registry() may be used from any thread; starting processes, opening addresses
// and writing shortcuts belong to the main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/machine.h"

namespace kvr {

class Win32RegistryStore;

class Win32Machine final : public Machine {
 public:
  Win32Machine();
  ~Win32Machine() override;
  Win32Machine(const Win32Machine&) = delete;
  Win32Machine& operator=(const Win32Machine&) = delete;

  WindowsVersion trueVersion() const override;
  WindowsVersion reportedVersion() const override;
  bool isWorkstation() const override;
  bool is64BitOs() const override;
  bool processIs32Bit() const override;
  bool elevated() const override;
  std::string userName() const override;
  std::uint16_t userUiLanguage() const override;
  std::uint16_t systemUiLanguage() const override;
  std::uint32_t userLocale() const override;
  std::uint32_t systemLocale() const override;
  std::string userLocaleName() const override;
  int ansiCodePage() const override;

  std::filesystem::path hostPath(const std::string& windowsPath) const override;
  std::string windowsPath(const std::filesystem::path& hostPath) const override;
  DriveType driveType(char letter) const override;
  std::vector<char> drives() const override;
  std::optional<std::uint64_t> freeBytes(const std::string& windowsPath) const override;
  std::string windowsFolder() const override;
  std::string systemFolder() const override;
  std::string tempFolder() const override;
  std::string shellFolder(int csidl) const override;
  std::string environment(const std::string& name) const override;
  std::string programFile() const override;

  ProxySetting proxy() const override;
  std::optional<std::string> resolveHost(const std::string& host, int port) const override;
  std::map<std::string, std::string> hostsMap() const override { return {}; }
  std::filesystem::path extraCaBundle() const override { return {}; }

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
  std::unique_ptr<Win32RegistryStore> registry_;
};

}  // namespace kvr
