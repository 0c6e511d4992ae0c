// Helpers for the tests of the setup-execution parts: the installer log's messages, and files at
// Windows paths of a test machine.
#pragma once

#include <string>
#include <vector>

#include "base/text.h"
#include "install/installer_log.h"
#include "install/product_constants.h"
#include "support/test_machine.h"

namespace kvr::test {

// The messages of the installer log, without their time stamps.
inline std::vector<std::string> logMessages(Machine& machine) {
  const std::string bytes =
      readFileBytes(machine.hostPath(logFolder(machine) + std::string(kInstallerLogName)));
  std::vector<std::string> messages;
  for (const std::string& line : splitLines(decodeText(bytes))) {
    // "yyyy-mm-dd hh:mm:ss zzz " comes first.
    messages.push_back(line.size() > 24 ? line.substr(24) : line);
  }
  return messages;
}

inline bool exists(TestMachine& machine, const std::string& windowsPath) {
  std::error_code error;
  return std::filesystem::exists(machine.host(windowsPath), error);
}

}  // namespace kvr::test
