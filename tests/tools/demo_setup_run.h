// Runs a program of a test machine through the shell, as the installer runs the setup.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/machine.h"

namespace kvr::test {

// The program's exit code; -100 - the shell's code when it did not start, -1 when it was still
// running after a minute.
inline int runAndWait(Machine& machine, const std::string& file, const std::string& parameters,
                      const std::string& directory) {
  std::unique_ptr<Process> process;
  const int result = machine.shellExecute("\"" + file + "\"", parameters, directory, &process);
  if (result <= 32 || !process) return -100 - result;
  for (int i = 0; i < 6000 && !process->finished(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return process->finished() ? process->exitCode() : -1;
}

}  // namespace kvr::test
