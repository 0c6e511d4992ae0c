#include "net/engine/part_layout.h"

#include <algorithm>

namespace kvr {
namespace {

// True when the last part of the layout starts inside the resource.
bool layoutFits(std::int64_t contentLength, int partCount) {
  const std::int64_t size = contentLength / partCount;
  return (partCount - 1) * (size + 1) < contentLength;
}

int effectiveCount(std::int64_t contentLength, int wanted, int most) {
  if (contentLength < 1) return 1;
  int count = std::clamp(wanted, 1, most);
  while (count > 1 && !layoutFits(contentLength, count)) --count;
  return count;
}

}  // namespace

int EffectivePartCount(std::int64_t contentLength, int wanted) {
  return effectiveCount(contentLength, wanted, kMaxPartCount);
}

int EffectiveSegmentCount(std::int64_t contentLength, int wanted) {
  return effectiveCount(contentLength, wanted, kMaxSegmentCount);
}

int SegmentsPerConnection(std::chrono::nanoseconds roundTrip,
                          std::chrono::nanoseconds fineRoundTrip) {
  if (roundTrip <= fineRoundTrip) return kFineSegmentsPerConnection;
  const auto share = kFineSegmentsPerConnection * fineRoundTrip.count() / roundTrip.count();
  return static_cast<int>(std::clamp<std::int64_t>(share, 1, kFineSegmentsPerConnection));
}

int SegmentCount(std::int64_t contentLength, int connections, int segmentsPerConnection) {
  // Each request more costs a connection a short pause (the next request is sent once the
  // last one is done), so a mid-sized resource is not cut finer than it needs; a large one is
  // cut into segments of at most kLargest (more on a longer link, where fewer are wanted),
  // which keeps the connections close together in the file for the checksum that follows them.
  constexpr std::int64_t kSmallest = std::int64_t{256} << 10;
  const std::int64_t perConnection =
      std::clamp(segmentsPerConnection, 1, kFineSegmentsPerConnection);
  const std::int64_t kLargest =
      (std::int64_t{8} << 20) * kFineSegmentsPerConnection / perConnection;
  if (connections <= 1 || contentLength < 1 || perConnection == 1) {
    return EffectivePartCount(contentLength, connections);
  }
  const std::int64_t size =
      std::clamp(contentLength / (connections * perConnection), kSmallest, kLargest);
  const std::int64_t wanted =
      std::clamp<std::int64_t>((contentLength + size - 1) / size, connections, kMaxSegmentCount);
  return EffectiveSegmentCount(contentLength, static_cast<int>(wanted));
}

std::vector<PartRange> ComputePartLayout(std::int64_t contentLength, int partCount) {
  std::vector<PartRange> parts;
  if (contentLength < 1 || partCount < 1) return parts;
  const std::int64_t size = contentLength / partCount;
  parts.reserve(static_cast<std::size_t>(partCount));
  for (int i = 0; i < partCount; ++i) {
    PartRange part;
    part.start = i * (size + 1);
    part.last = i == partCount - 1;
    part.end = part.last ? contentLength : part.start + size;
    parts.push_back(part);
  }
  return parts;
}

}  // namespace kvr
