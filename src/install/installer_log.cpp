/*
 * Binds the generic log helpers to the installer's log subfolder, so every installer log line
 * lands in that one folder.
 */
#include "install/installer_log.h"

#include "install/product_constants.h"
#include "platform/write_log_line.h"

namespace kvr {

std::string logFolder(Machine& machine) {
  return logFolderIn(machine, kLogSubFolder);
}

void WriteLogLine(Machine& machine, const std::string& message, const std::string& fileName,
                  std::chrono::system_clock::time_point now) {
  writeLogLineIn(machine, kLogSubFolder, message, fileName, now);
}

}  // namespace kvr
