// Whether a download is waiting for data: nothing new has arrived for a while. The downloader
// keeps waiting for its own stall limit before it reconnects; meanwhile the window says so, so
// that a still bar does not look like a hung installer.
#pragma once

#include <chrono>
#include <cstdint>

namespace kvr {

// How long a transfer may stay quiet before it counts as waiting.
inline constexpr std::chrono::seconds kTransferQuietLimit{5};

class TransferWatch {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit TransferWatch(std::chrono::steady_clock::duration quietLimit = kTransferQuietLimit)
      : quietLimit_(quietLimit) {}

  // Data is expected from now on (the transfer starts or resumes); not waiting.
  void restart(TimePoint now);
  // The transfer's byte count. More than before is data arriving; fewer is a new attempt
  // counting from its start. True when the waiting state changed.
  bool received(std::int64_t bytes, TimePoint now);
  // A look at the clock: true when the transfer has just begun to wait.
  bool check(TimePoint now);

  bool waiting() const { return waiting_; }

 private:
  std::chrono::steady_clock::duration quietLimit_;
  TimePoint lastData_{};
  std::int64_t bytes_ = 0;
  bool waiting_ = false;
};

}  // namespace kvr
