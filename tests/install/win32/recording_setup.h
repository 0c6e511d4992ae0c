// Setups for the process tests on the real machine: copies of the recording child program
// (recording_setup_child.cpp), which finds what to do beside its own file.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/test_machine.h"

namespace kvr::test {

inline std::filesystem::path copyRecordingChild(TestMachine& machine,
                                                const std::string& windowsPath) {
  const std::filesystem::path path = machine.host(windowsPath);
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::copy_file(KVR_RECORDING_CHILD, path,
                             std::filesystem::copy_options::overwrite_existing);
  return path;
}

// A setup at windowsPath that writes its working folder and then its arguments, one per line,
// into the returned host file (its own path with ".record").
inline std::filesystem::path writeRecordingSetup(TestMachine& machine,
                                                 const std::string& windowsPath) {
  std::filesystem::path record = copyRecordingChild(machine, windowsPath);
  return record += ".record";
}

// A setup at windowsPath that runs until the returned host file exists (at most about a minute):
// a ".wait" file beside it asks for that.
inline std::filesystem::path writeWaitingSetup(TestMachine& machine,
                                               const std::string& windowsPath) {
  const std::filesystem::path path = copyRecordingChild(machine, windowsPath);
  writeFileBytes(std::filesystem::path(path) += ".wait", "");
  return std::filesystem::path(path) += ".release";
}

// Returns once the program at windowsPath, started in its own folder and left running, has
// ended, removing that folder: neither it (the program's working folder) nor the program's file
// can be removed before, so the test's folder goes with the test.
inline void waitUntilEnded(TestMachine& machine, const std::string& windowsPath) {
  const std::filesystem::path folder = machine.host(windowsPath).parent_path();
  std::error_code error;
  for (int i = 0; i < 6000; ++i) {
    std::filesystem::remove_all(folder, error);
    if (!std::filesystem::exists(folder, error)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Lets the waiting setup end, and waits until it has.
inline void releaseWaitingSetup(TestMachine& machine, const std::string& windowsPath,
                                const std::filesystem::path& release) {
  writeFileBytes(release, "");
  waitUntilEnded(machine, windowsPath);
}

}  // namespace kvr::test
