// A file the installer downloaded is started like any program. The emulated machine keeps the
// host's permission bits, which a fresh download lacks, so the setup is made executable before
// it runs (a no-op on a file that already is).
#pragma once

#include <string>

#include "platform/machine.h"

namespace kvr {

// Adds the execute bits to the host file behind windowsPath; false when that fails.
bool MakeRunnable(const Machine& machine, const std::string& windowsPath);

}  // namespace kvr
