// The systems the product runs on: 64-bit Windows 7 (6.1) or later.
#pragma once

#include "platform/machine.h"

namespace kvr {

bool isSupportedWindowsVersion(const WindowsVersion& version);

// The version the version query reports, and a 64-bit system.
bool isSupportedSystem(const Machine& machine);

}  // namespace kvr
