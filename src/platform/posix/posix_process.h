// Child processes on the host: what kind of program a file is, and starting one with
// posix_spawn so that the caller can poll it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace kvr {

enum class ExecutableKind {
  Missing,  // no such regular file
  Native,   // an ELF file or a "#!" script
  Pe,       // a Windows program: "MZ" and a "PE\0\0" header where the DOS header points
  Other,    // anything else (documents, DOS programs)
};

ExecutableKind executableKind(const std::filesystem::path& file);

struct SpawnRequest {
  std::filesystem::path program;  // host path; searched in the host PATH when searchPath is set
  bool searchPath = false;
  std::vector<std::string> arguments;      // argv, the first included
  std::filesystem::path workingDirectory;  // empty: the caller's
  // NAME=value entries set in the child's environment on top of the caller's.
  std::vector<std::string> environment;
};

// Starts the program; nullptr with errorNumber set (an errno value) when it cannot be started.
std::unique_ptr<Process> spawnProcess(const SpawnRequest& request, int& errorNumber);

}  // namespace kvr
