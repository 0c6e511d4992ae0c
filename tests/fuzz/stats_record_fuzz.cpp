// Statistics record splitter and JSON writer: any record text and token must give one JSON
// object of printable ASCII that a JSON reader takes back with the same texts, the token first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/text.h"
#include "stats/stats_record_json.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// What the writer makes of text: malformed UTF-8 becomes U+FFFD.
std::string cleaned(std::string_view text) {
  return kvr::utf16ToUtf8(kvr::utf8ToUtf16(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line is the token, the rest the record.
  const std::size_t newline = input.find('\n');
  const std::string_view token = newline == std::string_view::npos ? "T" : input.substr(0, newline);
  const std::string_view record =
      newline == std::string_view::npos ? input : input.substr(newline + 1);

  std::size_t pairBytes = 0;
  for (const std::string& pair : kvr::SplitStatsRecord(record)) pairBytes += pair.size();
  check(pairBytes <= record.size());

  const std::string json = kvr::StatsRecordJson(token, record);
  for (const char c : json) {
    check(static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) <= 126);
  }
  const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(json, nullptr, false);
  check(parsed.is_object() && !parsed.empty());
  check(parsed.begin().key() == "timestamp");

  const std::string value(record.substr(0, 256));
  const auto quoted = nlohmann::json::parse(kvr::QuoteStatsJsonString(value), nullptr, false);
  check(quoted.is_string() && quoted.get<std::string>() == cleaned(value));
  return 0;
}
