/*
 * Compares byte counts and the quiet time with the limit. check reports the start of waiting once,
 * and received reports its end once.
 */
#include "install/transfer_watch.h"

namespace kvr {

void TransferWatch::restart(TimePoint now) {
  lastData_ = now;
  waiting_ = false;
}

bool TransferWatch::received(std::int64_t bytes, TimePoint now) {
  // A lower count only resets the baseline; it is not taken as data.
  const bool more = bytes > bytes_;
  bytes_ = bytes;
  if (!more) return false;
  lastData_ = now;
  if (!waiting_) return false;
  waiting_ = false;
  return true;
}

bool TransferWatch::check(TimePoint now) {
  if (waiting_ || now - lastData_ < quietLimit_) return false;
  waiting_ = true;
  return true;
}

}  // namespace kvr
