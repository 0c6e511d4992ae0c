// A named mutex of the emulated machine: an exclusive advisory lock (flock) on the file
// "mutex/<name>.lock" of the prefix. The system drops the lock when the holder dies.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/machine.h"

namespace kvr {

// The lock file name for a mutex name: letters, digits, "-", "_" and "." stay, every other
// byte becomes "%XX" (so "Global\x" and "Global_x" differ).
std::string mutexFileName(const std::string& name);

// Takes the lock without waiting; nullptr when another holder has it (this process included)
// or the file cannot be opened.
std::unique_ptr<NamedMutex> acquirePosixNamedMutex(const std::filesystem::path& folder,
                                                   const std::string& name);

}  // namespace kvr
