// The diagnostic trace: short texts for a developer, never persisted or translated. They go to
// standard error when the environment variable KVR_TRACE is set (and not empty), else nowhere.
#pragma once

#include <string_view>

namespace kvr {

void debugTrace(std::string_view text);

}  // namespace kvr
