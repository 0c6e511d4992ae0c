// Which replies may put bytes into the target file. Only a 206 whose Content-Range starts where
// the request asked, stays inside the request and names the resource's length, or a 200 to a
// request that wants the resource whole (a single-part transfer), carries the part's data.
// Everything else (error pages, a whole file sent in answer to a range of a multi-part
// transfer) is kept out of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kvr {

struct ContentRange {
  std::int64_t first = 0;
  std::int64_t last = 0;              // inclusive
  std::optional<std::int64_t> total;  // nullopt for "*"
};

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*"); nullopt for anything else.
std::optional<ContentRange> ParseContentRange(std::string_view value);

// What a part request asked for.
struct PartRequestShape {
  std::int64_t from = 0;           // first byte asked for
  std::int64_t to = 0;             // last byte as sent (the last part asks up to the length)
  std::int64_t contentLength = 0;  // 0 when unknown
  bool singlePart = false;         // the transfer runs over one connection
};

enum class ReplyVerdict {
  kStore,           // body is the asked range: store it at `from`
  kStoreFromStart,  // body is the whole resource (200 to a single-part request): store it at 0
  kRangesIgnored,   // 200 to a range of a multi-part transfer: the server cannot do ranges
  kReject,          // error status or a range other than the one asked for
};

ReplyVerdict JudgePartReply(const PartRequestShape& shape, int status,
                            const std::optional<std::string_view>& contentRange);

}  // namespace kvr
