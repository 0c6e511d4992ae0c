#include "platform/write_log_line.h"

#include <exception>

#include "base/log.h"
#include "platform/system_info.h"

namespace kvr {

std::string logFolderIn(Machine& machine, std::string_view subFolder) {
  const std::string common = TAppFrame(machine).CommonAppData();
  // Without the common folder the path would point at the root of some drive: write nothing.
  if (common.empty()) return {};
  return common + std::string(subFolder);
}

void writeLogLineIn(Machine& machine, std::string_view subFolder, const std::string& message,
                    const std::string& fileName, std::chrono::system_clock::time_point now) {
  try {
    const std::string folder = logFolderIn(machine, subFolder);
    if (folder.empty()) return;
    const std::filesystem::path host = machine.hostPath(folder);
    if (host.empty()) return;
    appendLogLine(host, fileName, message, now);
  } catch (const std::exception&) {
    // The log is best effort.
  }
}

}  // namespace kvr
