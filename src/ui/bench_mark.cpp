/*
 * Writes a timestamped start-up mark to standard error, but only while the KVR_BENCH environment
 * variable is set.
 */
#include "ui/bench_mark.h"

#include <chrono>
#include <cstdlib>
#include <iostream>

namespace kvr {

void markForBench(const char* what) {
  if (!std::getenv("KVR_BENCH")) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::cerr << "kvr-bench " << what << ' '
            << std::chrono::duration_cast<std::chrono::milliseconds>(now).count() << std::endl;
}

}  // namespace kvr
