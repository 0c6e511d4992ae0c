// The version-resource reader over arbitrary bytes: as a whole executable and as a bare
// VS_VERSIONINFO block.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/pe_version.h"

namespace {

void use(const std::optional<kvr::PeVersionInfo>& info) {
  if (!info) return;
  (void)info->preferredString("FileVersion");
  (void)info->preferredString("CompanyName");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  use(kvr::readPeVersionInfo(bytes));
  use(kvr::parseVersionResource(bytes));
  return 0;
}
