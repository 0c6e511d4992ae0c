// The log hook of the request layer and the backup-host lists: an optional callback that gets
// each diagnostic line. Nothing is written anywhere unless one is attached.
#pragma once

#include <functional>
#include <string>

namespace kvr {

using NetLogHook = std::function<void(const std::string& line)>;

inline void netLog(const NetLogHook& hook, const std::string& line) {
  if (hook) hook(line);
}

}  // namespace kvr
