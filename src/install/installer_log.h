// WriteLogLine: one line to an installer log in the machine-wide application-data folder,
// "<common application data>\Orbolt\VDXDownloader\<fileName>". Never raises; a line that
// cannot be written is lost silently.
#pragma once

#include <chrono>
#include <string>

#include "platform/machine.h"

namespace kvr {

// The Windows path of the log folder, with trailing backslash; empty when the common
// application-data folder cannot be found.
std::string logFolder(Machine& machine);

void WriteLogLine(Machine& machine, const std::string& message, const std::string& fileName,
                  std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace kvr
