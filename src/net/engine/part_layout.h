// How a resource of known length is split into parts. For length L and N parts: S = L div N;
// part i starts at i * (S + 1); every part but the last ends at its start + S (inclusive); the
// last part's end is L itself, so it holds L - start bytes. Range requests carry these numbers as
// they stand ("bytes=75003-100000" for the last of four parts of 100000 bytes).
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace kvr {

// More parallel connections than this are never opened.
inline constexpr int kMaxPartCount = 64;
// A layout never has more parts than this, and a state file claiming more is not believed.
inline constexpr int kMaxSegmentCount = 1024;

struct PartRange {
  std::int64_t start = 0;
  std::int64_t end = 0;  // inclusive last byte; for the last part the resource length
  bool last = false;

  // Bytes the part holds when it is complete.
  std::int64_t length() const { return last ? end - start : end - start + 1; }
  bool operator==(const PartRange&) const = default;
};

// The part count actually used for a length: wanted clamped to 1..kMaxPartCount, then lowered
// until every part of the layout holds at least one byte (a short resource cannot feed many
// parts). 1 for a length below 1.
int EffectivePartCount(std::int64_t contentLength, int wanted);
// The same for the parts of a layout, up to kMaxSegmentCount.
int EffectiveSegmentCount(std::int64_t contentLength, int wanted);

// Segments per connection on a fast link.
inline constexpr int kFineSegmentsPerConnection = 16;

// How finely to cut for a link whose probe took roundTrip: every segment is one request, and on
// HTTP/1.0 one connection, so on a long link each costs a handshake and a fresh slow start.
// kFineSegmentsPerConnection up to fineRoundTrip, then fewer in proportion, down to one.
int SegmentsPerConnection(std::chrono::nanoseconds roundTrip,
                          std::chrono::nanoseconds fineRoundTrip);

// How many parts (segments) a resource of contentLength is cut into when `connections` fetch
// it. The connections take the segments in file order, so the stored prefix grows steadily
// and a checksum can follow it; each connection gets about segmentsPerConnection segments (of
// at most 8 MiB on a fast link), so the last ones end close together, and every segment is
// large enough that one request more per segment costs next to nothing. One connection, one
// segment per connection, or a short resource keeps the plain layout of one part per
// connection.
int SegmentCount(std::int64_t contentLength, int connections,
                 int segmentsPerConnection = kFineSegmentsPerConnection);

// The layout for contentLength > 0 and the given count (which must be effective for the length).
std::vector<PartRange> ComputePartLayout(std::int64_t contentLength, int partCount);

}  // namespace kvr
