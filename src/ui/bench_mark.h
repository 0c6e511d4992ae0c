// Marks for bench/startup.sh: while KVR_BENCH is set, the moment a window shows goes to standard
// error as "kvr-bench <what> <milliseconds since the epoch>".
#pragma once

namespace kvr {

void markForBench(const char* what);

}  // namespace kvr
