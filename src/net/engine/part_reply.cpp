/*
 * Parses a reply's Content-Range and decides, from the request's shape and the reply's status,
 * range, lengths and validators, whether its body may be written and where. JudgePartReply checks
 * a 200 against the single-part rule, the validators and the announced length. For a 206 it parses
 * the range with ParseContentRange, then checks validators and total before position. So a reply
 * of another version is reported as kChanged even when its range is also wrong.
 */
#include "net/engine/part_reply.h"

#include <algorithm>

#include "base/text.h"

namespace kvr {
// Example: "bytes 0-99/1000" gives first 0, last 99, total 1000; "bytes 5-4/10" fails because last
// is below first, and "bytes 0-10/10" fails because the total must exceed last.
std::optional<ContentRange> ParseContentRange(std::string_view value) {
  value = trimControlView(value);
  constexpr std::string_view unit = "bytes";
  // The size test demands at least one character after the unit, and the unit is matched
  // regardless of case.
  if (value.size() <= unit.size() || !equalsIgnoreCase(value.substr(0, unit.size()), unit)) {
    return std::nullopt;
  }
  value = trimControlView(value.substr(unit.size()));
  const std::size_t dash = value.find('-');
  const std::size_t slash = value.find('/');
  // Both separators must be present with the dash first, so a form without a FIRST-LAST pair
  // before the slash is refused.
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return std::nullopt;
  }
  const auto first = parseDecimalCount(value.substr(0, dash));
  const auto last = parseDecimalCount(value.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  ContentRange range{*first, *last, std::nullopt};
  const std::string_view total = trimControlView(value.substr(slash + 1));
  if (total != "*") {
    range.total = parseDecimalCount(total);
    // last is a zero-based index into the resource, so a total equal to or below it cannot hold
    // that byte.
    if (!range.total || *range.total <= *last) return std::nullopt;
  }
  return range;
}

bool IsKeepableValidator(std::string_view value) {
  if (value.size() > kMaxValidatorLength) return false;
  // Only bytes 0x20 through 0x7E pass, so a tab or any non-ASCII byte disqualifies the value; an
  // empty value passes.
  return std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

bool ValidatorsConflict(const ResourceValidators& a, const ResourceValidators& b) {
  // Each field is compared on its own: equal ETags with differing Last-Modified values still
  // conflict.
  if (!a.etag.empty() && !b.etag.empty() && a.etag != b.etag) return true;
  return !a.lastModified.empty() && !b.lastModified.empty() && a.lastModified != b.lastModified;
}

ReplyVerdict JudgePartReply(const PartRequestShape& shape, const PartReplyHeaders& reply) {
  if (reply.status == 200) {
    // This is judged before the validators, so a 200 to a range of a multi-part transfer is never
    // reported as kChanged.
    if (!shape.singlePart) return ReplyVerdict::kRangesIgnored;
    if (ValidatorsConflict(shape.expected, reply.validators)) return ReplyVerdict::kChanged;
    // The whole resource, announced at another length than the one being stored.
    if (shape.contentLength > 0 && reply.contentLength >= 0 &&
        reply.contentLength != shape.contentLength) {
      return ReplyVerdict::kChanged;
    }
    return ReplyVerdict::kStoreFromStart;
  }
  // Any other status, or a 206 without Content-Range, carries nothing for the file.
  if (reply.status != 206 || !reply.contentRange) return ReplyVerdict::kReject;
  const auto range = ParseContentRange(*reply.contentRange);
  if (!range) return ReplyVerdict::kReject;
  if (ValidatorsConflict(shape.expected, reply.validators)) return ReplyVerdict::kChanged;
  if (shape.contentLength > 0 && range->total && *range->total != shape.contentLength) {
    return ReplyVerdict::kChanged;
  }
  // The range must begin exactly at from but may end before to. Example: the last part of 100000
  // bytes asks up to 100000, and a reply ending at 99999 passes here and on the next line.
  if (range->first != shape.from || range->last > shape.to) return ReplyVerdict::kReject;
  if (shape.contentLength > 0 && range->last >= shape.contentLength) return ReplyVerdict::kReject;
  // A body longer or shorter than the range it claims to be.
  if (reply.contentLength >= 0 && reply.contentLength != range->last - range->first + 1) {
    return ReplyVerdict::kReject;
  }
  return ReplyVerdict::kStore;
}

}  // namespace kvr
