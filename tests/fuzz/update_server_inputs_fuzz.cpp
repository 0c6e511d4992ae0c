// What reaches the update server from outside: Range headers, faults files and statistics
// bodies. The first byte picks the parser.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "byte_range.h"
#include "fault_rules.h"
#include "stats_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no selector byte, so there is nothing to route.
  if (size < 1) return 0;
  // The parser input is every byte after the selector, so the selector never reaches a parser.
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      std::uint64_t fileSize = 0;
      // When at least 8 bytes follow the selector, they give the file size in host byte order and
      // the header text starts after them. Shorter text leaves the size at 0 and is passed whole
      // as the header.
      if (text.size() >= 8) std::memcpy(&fileSize, text.data(), 8);
      // Keeps the size below 2^40, so the range arithmetic in resolveRange sees large but bounded
      // sizes.
      fileSize %= 1ULL << 40;
      const auto range =
          kvr::update_server::resolveRange(text.size() >= 8 ? text.substr(8) : text, fileSize);
      // Only a Part result carries bounds to check: first <= last < fileSize. With fileSize 0, no
      // Part result can pass.
      if (range.kind == kvr::update_server::RangeRequest::Kind::Part &&
          !(range.first <= range.last && range.last < fileSize)) {
        std::abort();
      }
      break;
    }
    case 1: {
      // The fault rules and the statistics results are thrown away; for these inputs only a crash
      // or a sanitizer report counts as a failure.
      std::vector<kvr::update_server::FaultRule> rules;
      kvr::update_server::parseFaultRules(text, rules);
      break;
    }
    case 2:
      kvr::update_server::decodeStatsBody(text);
      break;
  }
  return 0;
}
