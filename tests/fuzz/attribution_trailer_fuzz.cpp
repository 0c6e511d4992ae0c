// The data appended to the installer's file and the dates the uninstaller records: any bytes must
// give no block or a block whose text lies between the markers, parse without a crash, and a
// date that parses must be a real one.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "install/attribution.h"
#include "install/uninstall_date.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (const auto block = kvr::AttributionBlockFromTrailer(bytes)) {
    check(block->size() <= kvr::kAttributionTrailerSize);
    check(block->find("||]") == std::string::npos);
    if (const auto parsed = kvr::ParseAttributionBlock(*block)) {
      for (const auto& [name, value] : parsed->values) {
        check(!name.empty());
        (void)value;
      }
    }
  }
  // The JSON reader on its own, for inputs that never carry markers.
  (void)kvr::ParseAttributionBlock(bytes);

  for (std::string_view locale : {"en-US", "de-DE"}) {
    if (const auto time = kvr::ParseLocaleDateTime(bytes, locale)) {
      const auto days = std::chrono::floor<std::chrono::days>(*time);
      check(std::chrono::year_month_day(days).ok());
    }
  }
  return 0;
}
