/*
 * Adds the owner, group and others execute bits to the host file behind a Windows path, keeping
 * its other bits.
 */
#include "app/runnable_file.h"

#include <filesystem>

namespace kvr {

bool MakeRunnable(const Machine& machine, const std::string& windowsPath) {
  const std::filesystem::path host = machine.hostPath(windowsPath);
  // An empty host path gives false without touching the file system.
  if (host.empty()) return false;
  // The error_code overload reports failure through this value instead of throwing.
  std::error_code error;
  std::filesystem::permissions(host,
                               std::filesystem::perms::owner_exec |
                                   std::filesystem::perms::group_exec |
                                   std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add, error);
  return !error;
}

}  // namespace kvr
