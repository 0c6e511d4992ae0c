// The backup-host list document as it arrives from a storage service (gzip, plain or
// scrambled), then the choice of hosts and country from it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/hosts/bak_list_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = kvr::DecodeBakListBytes(bytes, 1252, {});
  if (text.empty()) return 0;
  const auto document = kvr::parseJsonBounded(text);
  if (!document) __builtin_trap();  // a returned document is always JSON
  const nlohmann::json syscfg =
      document->is_object() ? document->value("syscfg", nlohmann::json()) : nlohmann::json();
  std::string country = kvr::MatchUselan(syscfg, {"DE", "US", "FR"});
  country = kvr::ApplyCountryAlias(syscfg, country);
  for (const char* key : {"update", "stats", ""}) {
    for (const std::string& host : kvr::SelectBackupHosts(*document, 1, key, country)) {
      if (!kvr::IsPlainHostName(host)) __builtin_trap();
    }
  }
  // The scramble rule is its own inverse over valid UTF-8 text.
  if (kvr::DecodeScrambled(kvr::EncodeScrambled(text)) != text) __builtin_trap();
  return 0;
}
