/*
 * Decides whether a reply to a byte-range request may be written into the target file by parsing
 * its Content-Range header and comparing it with the requested range and the resource length, when
 * that length is known.
 */
#include "net/part_reply.h"

#include <algorithm>
#include <charconv>

#include "base/text.h"

namespace kvr {
namespace {

std::optional<std::int64_t> number(std::string_view text) {
  text = trimControlView(text);
  // Requiring a leading digit keeps from_chars from taking a sign; the whole trimmed text must be
  // consumed, and an overflowing number fails.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ContentRange> ParseContentRange(std::string_view value) {
  value = trimControlView(value);
  constexpr std::string_view unit = "bytes";
  if (value.size() <= unit.size() || !equalsIgnoreCase(value.substr(0, unit.size()), unit)) {
    return std::nullopt;
  }
  value = trimControlView(value.substr(unit.size()));
  const std::size_t dash = value.find('-');
  const std::size_t slash = value.find('/');
  // For example, "bytes 0-99/1000" gives first 0, last 99, total 1000; a missing dash or slash, or
  // a slash before the dash, is refused.
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return std::nullopt;
  }
  const auto first = number(value.substr(0, dash));
  const auto last = number(value.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  ContentRange range{*first, *last, std::nullopt};
  const std::string_view total = trimControlView(value.substr(slash + 1));
  if (total != "*") {
    range.total = number(total);
    // A total must lie past the last byte, so "bytes 0-99/99" is refused.
    if (!range.total || *range.total <= *last) return std::nullopt;
  }
  return range;
}

ReplyVerdict JudgePartReply(const PartRequestShape& shape, int status,
                            const std::optional<std::string_view>& contentRange) {
  if (status == 200) {
    return shape.singlePart ? ReplyVerdict::kStoreFromStart : ReplyVerdict::kRangesIgnored;
  }
  if (status != 206 || !contentRange) return ReplyVerdict::kReject;
  const auto range = ParseContentRange(*contentRange);
  // The range must start exactly at from but may end short of to: with from 1000, to 1999 and
  // length 5000, "bytes 1000-1499/5000" is stored and "bytes 0-1999/5000" rejected.
  if (!range || range->first != shape.from || range->last > shape.to) {
    return ReplyVerdict::kReject;
  }
  if (shape.contentLength > 0) {
    if (range->last >= shape.contentLength) return ReplyVerdict::kReject;
    if (range->total && *range->total != shape.contentLength) return ReplyVerdict::kReject;
  }
  return ReplyVerdict::kStore;
}

}  // namespace kvr
