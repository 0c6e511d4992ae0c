#include "package/verification.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/file_descriptor.h"

namespace kvr {

namespace {

std::uint16_t readLe16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t readLe32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::uint64_t PathSize(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return 0;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

ImageKind GetImageKind(const std::filesystem::path& path) {
  constexpr std::uint64_t kMinimumImageSize = 4096;
  constexpr std::size_t kDosHeaderSize = 64;
  constexpr std::size_t kNtHeadersSize = 248;
  constexpr std::uint16_t kDllCharacteristic = 0x2000;

  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return kNotAnImage;
  }
  if (static_cast<std::uint64_t>(status.st_size) < kMinimumImageSize) return kNotAnImage;

  std::array<unsigned char, kDosHeaderSize> dos{};
  if (!readExactlyAt(file.get(), 0, dos.data(), dos.size())) return kNotAnImage;
  if (dos[0] != 'M' || dos[1] != 'Z') return kNotAnImage;
  const std::uint32_t ntOffset = readLe32(&dos[60]);

  std::array<unsigned char, kNtHeadersSize> nt{};
  if (!readExactlyAt(file.get(), ntOffset, nt.data(), nt.size())) return kNotAnImage;
  if (nt[0] != 'P' || nt[1] != 'E' || nt[2] != 0 || nt[3] != 0) return kNotAnImage;
  const std::uint16_t characteristics = readLe16(&nt[22]);
  return (characteristics & kDllCharacteristic) != 0 ? kDllImage : kExecutableImage;
}

}  // namespace kvr
