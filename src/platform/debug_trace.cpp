/*
 * Writes trace lines to standard error, each under a lock, only when KVR_TRACE was non-empty at
 * the first call.
 */
#include "platform/debug_trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace kvr {

void debugTrace(std::string_view text) {
  // Checked once; later changes to the variable are ignored.
  static const bool enabled = [] {
    const char* value = std::getenv("KVR_TRACE");
    return value && *value;
  }();
  if (!enabled) return;
  static std::mutex mutex;  // whole lines, also from worker threads
  std::lock_guard lock(mutex);
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace kvr
