#include "net/engine/part_layout.h"

#include <algorithm>

namespace kvr {
namespace {

// True when the last part of the layout starts inside the resource.
bool layoutFits(std::int64_t contentLength, int partCount) {
  const std::int64_t size = contentLength / partCount;
  return (partCount - 1) * (size + 1) < contentLength;
}

}  // namespace

int EffectivePartCount(std::int64_t contentLength, int wanted) {
  if (contentLength < 1) return 1;
  int count = std::clamp(wanted, 1, kMaxPartCount);
  while (count > 1 && !layoutFits(contentLength, count)) --count;
  return count;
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
