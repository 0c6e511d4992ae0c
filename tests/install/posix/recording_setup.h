// Setups for the process tests on the emulated machine: shell scripts at Windows paths.
#pragma once

#include <filesystem>
#include <string>

#include "support/test_machine.h"

namespace kvr::test {

// A setup at windowsPath that writes its working folder and then its arguments, one per line,
// into the returned host file.
inline std::filesystem::path writeRecordingSetup(TestMachine& machine,
                                                 const std::string& windowsPath) {
  const auto record = machine.prefix() / "setup-record";
  machine.writeScript(windowsPath, "{ pwd -P; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                                       record.string() + "'\n");
  return record;
}

// A setup at windowsPath that runs until the returned host file exists (at most about a minute).
inline std::filesystem::path writeWaitingSetup(TestMachine& machine,
                                               const std::string& windowsPath) {
  const auto release = machine.prefix() / "release";
  machine.writeScript(windowsPath, "i=0; while [ ! -e '" + release.string() +
                                       "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n");
  return release;
}

// Returns once the program at windowsPath, started in its own folder and left running, has
// ended. Nothing holds a script's folder, so nothing is waited for.
inline void waitUntilEnded(TestMachine&, const std::string&) {}

// Lets the waiting setup end.
inline void releaseWaitingSetup(TestMachine&, const std::string&,
                                const std::filesystem::path& release) {
  writeFileBytes(release, "");
}

}  // namespace kvr::test
