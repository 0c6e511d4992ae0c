/*
 * Resolves a Range header value against a body of `size` bytes. The header is trimmed, must begin
 * with a case-insensitive "bytes=", and must hold exactly one dash and no comma. Each side of the
 * dash is read by a strict digit parser. The result is then clamped to the last byte, marked
 * unsatisfiable, or falls back to Whole.
 */
#include "byte_range.h"

#include <strings.h>
#include <algorithm>
#include <charconv>
#include <optional>

namespace kvr::update_server {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Digits only; an empty text, a sign, a blank or an overflow is no number.
std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty() || text.front() == '+') return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requiring the parse to end at the end of the text rejects trailing blanks or letters, as in "5
  // " or "5x", and from_chars reports an overflow as an error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

RangeRequest resolveRange(std::string_view header, std::uint64_t size) {
  using Kind = RangeRequest::Kind;
  header = trimmed(header);
  constexpr std::string_view unit = "bytes=";
  if (header.size() < unit.size() || strncasecmp(header.data(), unit.data(), unit.size()) != 0) {
    return {};
  }
  // One byte range, without blanks inside ("bytes= 0-1" and "bytes=0 - 1" are no ranges).
  const std::string_view rangeText = header.substr(unit.size());
  const std::size_t dash = rangeText.find('-');
  if (rangeText.find(',') != std::string_view::npos || dash == std::string_view::npos) return {};
  const std::string_view firstText = rangeText.substr(0, dash);
  const std::string_view lastText = rangeText.substr(dash + 1);

  if (firstText.empty()) {  // suffix range: the last n bytes
    const auto count = number(lastText);
    if (!count) return {};
    // "bytes=-0" asks for nothing, and an empty body has no last bytes, so both are answered 416.
    if (*count == 0 || size == 0) return {Kind::Unsatisfiable};
    // With size 1000, "bytes=-300" gives 700..999, while "bytes=-5000" is cut to 1000 by min and
    // gives 0..999.
    return {Kind::Part, size - std::min(*count, size), size - 1};
  }
  const auto first = number(firstText);
  if (!first) return {};
  // An open range such as "bytes=500-" runs to the last byte; for size 0 this stays 0 and the
  // check below answers 416.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!lastText.empty()) {
    const auto given = number(lastText);
    // A reversed range such as "bytes=9-3" is malformed, so the whole body is sent.
    if (!given || *given < *first) return {};
    // A last byte beyond the end is clamped: with size 1000, "bytes=900-5000" gives 900..999.
    last = std::min(*given, last);
  }
  // This check comes after clamping, so a first byte at or past the end is 416 whatever last was
  // given: with size 1000, "bytes=1000-1200" is unsatisfiable.
  if (*first >= size) return {Kind::Unsatisfiable};
  return {Kind::Part, *first, last};
}

}  // namespace kvr::update_server
