// What kvr-crash-workload writes, shared with the checker that expects it.
#pragma once

#include <string>

namespace kvr::crash {

inline constexpr int kRegistryTransactions = 60;
inline constexpr const char* kRegistryKey = "SOFTWARE\\Kelvra";

inline std::string registryValueName(int n) {
  return "v" + std::to_string(n);
}
// Values of some size, so that the log passes page boundaries and checkpoints happen.
inline std::string registryValueText(int n) {
  return "value " + std::to_string(n) + std::string(700, 'x');
}

}  // namespace kvr::crash
