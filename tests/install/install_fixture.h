// Emulated machines for the install tests: drive tables with set free space, and the product's
// uninstall key.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "install/product_constants.h"
#include "platform/registry.h"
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

}  // namespace kvr::test
