/*
 * Measures a file's size and classifies the file as an executable, a DLL or no image by reading
 * its PE headers through a byte source.
 */
#include "package/verification.h"

#include <array>
#include <optional>
#include <system_error>

#include "platform/pe_version.h"

namespace kvr {

namespace {

std::uint16_t readLe16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

// A directory, a missing file or any filesystem error gives 0.
std::uint64_t PathSize(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return 0;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

ImageKind GetImageKind(const std::filesystem::path& path) {
  constexpr std::uint64_t kMinimumImageSize = 4096;
  constexpr std::size_t kNtHeadersSize = 248;
  constexpr std::uint16_t kDllCharacteristic = 0x2000;

  const FileByteSource file(path);
  // A file below 4096 bytes counts as no image before any header is parsed.
  if (file.size() < kMinimumImageSize) return kNotAnImage;
  const std::optional<std::uint32_t> ntOffset = peHeaderOffset(file);
  if (!ntOffset) return kNotAnImage;
  std::array<std::uint8_t, kNtHeadersSize> nt{};
  // Headers that lie too close to the end of the file fail this read and count as no image.
  if (!file.read(*ntOffset, nt)) return kNotAnImage;
  // The little-endian word at byte 22 of the headers is tested for the DLL bit; without that bit,
  // any image counts as an executable.
  const std::uint16_t characteristics = readLe16(&nt[22]);
  return (characteristics & kDllCharacteristic) != 0 ? kDllImage : kExecutableImage;
}

}  // namespace kvr
