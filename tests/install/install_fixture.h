// Machines for the install tests: emulated drive tables with set free space, the product's
// uninstall key, and removing the product's user key around a test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "install/install_mark.h"
#include "install/product_constants.h"
#include "platform/registry.h"
#include "platform/registry_store.h"
#include "support/test_machine.h"

namespace kvr::test {

inline constexpr std::uint64_t kMiB = 1024 * 1024;

// machine.ini with the given [Drives] lines (Z:, the host root, has no room unless listed).
inline std::string machineWithDrives(const std::string& drives, const std::string& extra = "") {
  return "[Windows]\nUserName=tester\n" + extra + "[Drives]\nZ=/,fixed,0\n" + drives;
}

inline std::string drive(char letter, const std::string& type, std::uint64_t freeBytes) {
  return std::string(1, letter) + "=drive_" + std::string(1, static_cast<char>(letter + 32)) + "," +
         type + "," + std::to_string(freeBytes) + "\n";
}

// C: with plenty of room.
inline std::string roomyC() {
  return drive('C', "fixed", 100'000 * kMiB);
}

// The product's uninstall key in the 32-bit view, with an "InstallLocation" when given.
inline void writeUninstallKey(Machine& machine, const std::string* installLocation) {
  TRegistry registry(machine, kKeyAllAccess | kKeyWow64_32Key);
  registry.SetRootKey(RegistryHive::LocalMachine);
  ASSERT_TRUE(registry.OpenKey("\\" + std::string(kUninstallKey), true));
  if (installLocation) registry.WriteString(std::string(kInstallLocationValue), *installLocation);
}

// The product's keys have fixed names; on Windows the registry is the machine's own, so a test
// that writes one removes it (both views) before and after. The suite's tests run one at a time
// there.
class RegistryKeyRemoved {
 public:
  RegistryKeyRemoved(Machine& machine, RegistryHive hive, std::string_view path)
      : machine_(machine), hive_(hive), path_(path) {
    remove();
  }
  ~RegistryKeyRemoved() { remove(); }
  RegistryKeyRemoved(const RegistryKeyRemoved&) = delete;
  RegistryKeyRemoved& operator=(const RegistryKeyRemoved&) = delete;

 private:
  void remove() {
    for (RegistryView view : {RegistryView::Bits32, RegistryView::Bits64}) {
      machine_.registry().deleteKey(hive_, path_, view);
    }
  }
  Machine& machine_;
  RegistryHive hive_;
  std::string path_;
};

// The product's key under HKEY_CURRENT_USER (the install mark).
class ProductUserKeyRemoved : public RegistryKeyRemoved {
 public:
  explicit ProductUserKeyRemoved(Machine& machine)
      : RegistryKeyRemoved(machine, RegistryHive::CurrentUser, kProductUserKey) {}
};

// The product's uninstall key.
class UninstallKeyRemoved : public RegistryKeyRemoved {
 public:
  explicit UninstallKeyRemoved(Machine& machine)
      : RegistryKeyRemoved(machine, RegistryHive::LocalMachine, kUninstallKey) {}
};

}  // namespace kvr::test
