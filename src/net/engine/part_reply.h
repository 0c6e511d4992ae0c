// Which replies may put bytes into the target file. Only a 206 whose Content-Range starts where
// the request asked, stays inside the request and names the resource's length, or a 200 to a
// request that wants the resource whole (a single-part transfer), carries the part's data.
// Everything else (error pages, a whole file sent in answer to a range of a multi-part
// transfer) is kept out of the file. A reply of another version of the resource than the one
// whose bytes are stored (other validators, another length) is kept out too: its bytes would
// splice two files into one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvr {

struct ContentRange {
  std::int64_t first = 0;
  std::int64_t last = 0;              // inclusive
  std::optional<std::int64_t> total;  // nullopt for "*"
};

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*"); nullopt for anything else.
std::optional<ContentRange> ParseContentRange(std::string_view value);

// What names one version of a resource, as the server sends it (verbatim, empty when absent).
struct ResourceValidators {
  std::string etag;
  std::string lastModified;

  bool empty() const { return etag.empty() && lastModified.empty(); }
  bool operator==(const ResourceValidators&) const = default;
};

// Validators longer than this, or with bytes outside printable ASCII, are not kept (nor compared).
inline constexpr std::size_t kMaxValidatorLength = 1024;
bool IsKeepableValidator(std::string_view value);

// True when a and b describe different versions: a validator that both carry differs. A
// validator only one side carries says nothing.
bool ValidatorsConflict(const ResourceValidators& a, const ResourceValidators& b);

// What a part request asked for.
struct PartRequestShape {
  std::int64_t from = 0;           // first byte asked for
  std::int64_t to = 0;             // last byte as sent (the last part asks up to the length)
  std::int64_t contentLength = 0;  // 0 when unknown
  bool singlePart = false;         // the transfer runs over one connection
  ResourceValidators expected;     // of the version whose bytes are stored (empty: unknown)
};

// The headers of a part's reply that decide where its body may go.
struct PartReplyHeaders {
  int status = 0;
  std::optional<std::string_view> contentRange;
  std::int64_t contentLength = -1;  // the reply's own Content-Length, -1 when absent
  ResourceValidators validators;
};

enum class ReplyVerdict {
  kStore,           // body is the asked range: store it at `from`
  kStoreFromStart,  // body is the whole resource (200 to a single-part request): store it at 0
  kRangesIgnored,   // 200 to a range of a multi-part transfer: the server cannot do ranges
  kReject,          // error status or a range other than the one asked for
  kChanged,         // the reply is of another version of the resource (validators, length)
};

ReplyVerdict JudgePartReply(const PartRequestShape& shape, const PartReplyHeaders& reply);

}  // namespace kvr
