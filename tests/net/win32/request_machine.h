// The little of a machine the request layer asks for (the user's locale, no hosts map, no extra
// CA bundle, no proxy), so that the request tests under Windows know what the headers must say.
// Everything else is out of their reach and fails loudly if it is ever asked for.
#pragma once

#include <cstdlib>
#include <stdexcept>

#include "platform/machine.h"

namespace kvr::test {

// Request layer's view of a machine: the locale name it was given, an empty proxy setting, hosts
// map and CA bundle, and no name resolution of its own. A few members return fixed values. Every
// member that calls unused() throws std::logic_error, so a request path that reaches one fails the
// test instead of getting an invented answer.
class RequestMachine : public Machine {
 public:
  explicit RequestMachine(std::string localeName) : localeName_(std::move(localeName)) {}

  std::string userLocaleName() const override { return localeName_; }
  ProxySetting proxy() const override { return {}; }
  // std::nullopt leaves each host name to be resolved as the URL gives it.
  std::optional<std::string> resolveHost(const std::string&, int) const override {
    return std::nullopt;
  }
  std::map<std::string, std::string> hostsMap() const override { return {}; }
  std::filesystem::path extraCaBundle() const override { return {}; }

  // These fixed answers exist only because the interface demands them; none depends on the host
  // running the test.
  WindowsVersion trueVersion() const override { return {}; }
  WindowsVersion reportedVersion() const override { return {}; }
  bool is64BitOs() const override { return true; }
  bool processIs32Bit() const override { return false; }
  bool elevated() const override { return false; }
  std::string userName() const override { return "user"; }
  std::uint16_t userUiLanguage() const override { return 0x0407; }
  std::uint16_t systemUiLanguage() const override { return 0x0407; }
  std::uint32_t userLocale() const override { return 0x0407; }
  std::uint32_t systemLocale() const override { return 0x0407; }
  int ansiCodePage() const override { return 1252; }
  // Each of the following members ends in unused(), so a call throws instead of returning.
  std::filesystem::path hostPath(const std::string&) const override { unused(); }
  std::string windowsPath(const std::filesystem::path&) const override { unused(); }
  DriveType driveType(char) const override { unused(); }
  std::vector<char> drives() const override { unused(); }
  std::optional<std::uint64_t> freeBytes(const std::string&) const override { unused(); }
  std::string windowsFolder() const override { unused(); }
  std::string systemFolder() const override { unused(); }
  std::string tempFolder() const override { unused(); }
  std::string shellFolder(int) const override { unused(); }
  std::string environment(const std::string&) const override { unused(); }
  std::string programFile() const override { unused(); }
  RegistryStore& registry() override { unused(); }
  std::unique_ptr<Process> createProcess(const std::string&, const std::string&) override {
    unused();
  }
  int shellExecute(const std::string&, const std::string&, const std::string&,
                   std::unique_ptr<Process>*) override {
    unused();
  }
  int openUrlInBrowser(const std::string&) override { unused(); }
  std::unique_ptr<NamedMutex> acquireNamedMutex(const std::string&) override { unused(); }
  bool writeShellLink(const std::string&, const ShellLink&) override { unused(); }
  // Aborts instead of throwing, so no caller can catch it and carry on.
  [[noreturn]] void terminateSelf() override { std::abort(); }

 private:
  // Being [[noreturn]] lets the value-returning overrides above compile without any return
  // statement.
  [[noreturn]] static void unused() {
    throw std::logic_error("the request tests use no more of the machine");
  }

  // Set once in the constructor and handed back unchanged by userLocaleName().
  std::string localeName_;
};

}  // namespace kvr::test
