// One line to a log in the machine-wide application-data folder,
// "<common application data><subFolder><fileName>". Never raises; a line that cannot be written
// is lost silently. The caller names the sub-folder (the installer's is in
// install/installer_log.h).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace kvr {

// The Windows path of the log folder; subFolder starts and ends with a backslash. Empty when the
// common application-data folder cannot be found.
std::string logFolderIn(Machine& machine, std::string_view subFolder);

void writeLogLineIn(Machine& machine, std::string_view subFolder, const std::string& message,
                    const std::string& fileName,
                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace kvr
