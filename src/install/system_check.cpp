/*
 * Windows 6.1 and 10.0 pass; 6.0 and 5.1 fail, and so does any 32-bit system.
 */
#include "install/system_check.h"

namespace kvr {

bool isSupportedWindowsVersion(const WindowsVersion& version) {
  return version.major > 6 || (version.major == 6 && version.minor != 0);
}

bool isSupportedSystem(const Machine& machine) {
  return isSupportedWindowsVersion(machine.reportedVersion()) && machine.is64BitOs();
}

}  // namespace kvr
