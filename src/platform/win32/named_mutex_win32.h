// A named mutex of Windows: a kernel mutex object ("Global\" and "Local\" name the namespace).
// The system drops it when its last holder ends.
#pragma once

#include <memory>
#include <string>

#include "platform/machine.h"

namespace kvr {

// Takes the mutex without waiting; nullptr when it exists already (held by another process or
// by this one) or cannot be made.
std::unique_ptr<NamedMutex> acquireWin32NamedMutex(const std::string& name);

}  // namespace kvr
