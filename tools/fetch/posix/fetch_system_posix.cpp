#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fetch_system.h"

namespace kvr {

bool stdoutIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

// A default machine of kvr-fetch's own (no hosts map, no proxy: requests go straight out), kept
// in the user's cache folder so that killed runs leave nothing behind.
std::filesystem::path ownMachinePrefix() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) {
    return std::filesystem::path(cache) / "kvr-fetch" / "machine";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".cache" / "kvr-fetch" / "machine";
  }
  return std::filesystem::temp_directory_path() / ("kvr-fetch-" + std::to_string(::getuid())) /
         "machine";
}

}  // namespace kvr
