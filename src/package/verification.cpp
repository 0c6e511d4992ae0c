#include "package/verification.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/text.h"

namespace kvr {

namespace {

std::string toHex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

// Closes a descriptor when it leaves scope.
struct FileDescriptor {
  explicit FileDescriptor(int fd) : fd(fd) {}
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int fd;
};

// Reads exactly size bytes at offset; false on a short read or an error.
bool readExactly(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

std::uint16_t readLe16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t readLe32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

Md5Accumulator::Md5Accumulator() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr) throw std::bad_alloc();
  reset();
}

Md5Accumulator::~Md5Accumulator() {
  EVP_MD_CTX_free(context_);
}

void Md5Accumulator::reset() {
  if (EVP_DigestInit_ex(context_, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 is not available");
  }
  size_ = 0;
}

void Md5Accumulator::update(const void* data, std::size_t size) {
  if (size == 0) return;
  EVP_DigestUpdate(context_, data, size);
  size_ += size;
}

std::string Md5Accumulator::finishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_, digest, &length);
  reset();
  return toHex(digest, length);
}

std::string Md5Hex(std::string_view data) {
  Md5Accumulator md5;
  md5.update(data);
  return md5.finishHex();
}

bool SameMd5Text(std::string_view a, std::string_view b) {
  return equalsIgnoreCase(a, b);
}

std::string StreamMD5(std::istream& stream) {
  Md5Accumulator md5;
  stream.clear();
  const std::istream::pos_type position = stream.tellg();
  stream.seekg(0, std::ios::end);
  const std::istream::pos_type end = stream.tellg();
  stream.seekg(0, std::ios::beg);
  if (position != std::istream::pos_type(-1) && end != std::istream::pos_type(-1) && stream) {
    std::uint64_t remaining = static_cast<std::uint64_t>(std::streamoff(end));
    std::vector<char> block(kStreamMd5BlockSize);
    // Full blocks while more than one block remains, then the rest (0 to 5 MiB) in one piece.
    while (remaining > 0) {
      const std::size_t want = static_cast<std::size_t>(
          remaining > kStreamMd5BlockSize ? kStreamMd5BlockSize : remaining);
      stream.read(block.data(), static_cast<std::streamsize>(want));
      const std::streamsize got = stream.gcount();
      if (got > 0) md5.update(block.data(), static_cast<std::size_t>(got));
      if (static_cast<std::size_t>(got) != want) break;
      remaining -= want;
    }
  }
  stream.clear();
  if (position != std::istream::pos_type(-1)) stream.seekg(position);
  return md5.finishHex();
}

std::string FileMD5(const std::filesystem::path& path) {
  Md5Accumulator md5;
  // Others may keep the file open for reading and writing meanwhile.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    return md5.finishHex();
  }
  const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
  for (std::uint64_t offset = 0; offset < size; offset += kFileMd5ViewSize) {
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(kFileMd5ViewSize, size - offset));
    void* view =
        ::mmap(nullptr, length, PROT_READ, MAP_SHARED, file.fd, static_cast<off_t>(offset));
    if (view == MAP_FAILED) break;
    ::madvise(view, length, MADV_SEQUENTIAL);
    md5.update(view, length);
    ::munmap(view, length);
  }
  return md5.finishHex();
}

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
  if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    return kNotAnImage;
  }
  if (static_cast<std::uint64_t>(status.st_size) < kMinimumImageSize) return kNotAnImage;

  std::array<unsigned char, kDosHeaderSize> dos{};
  if (!readExactly(file.fd, 0, dos.data(), dos.size())) return kNotAnImage;
  if (dos[0] != 'M' || dos[1] != 'Z') return kNotAnImage;
  const std::uint32_t ntOffset = readLe32(&dos[60]);

  std::array<unsigned char, kNtHeadersSize> nt{};
  if (!readExactly(file.fd, ntOffset, nt.data(), nt.size())) return kNotAnImage;
  if (nt[0] != 'P' || nt[1] != 'E' || nt[2] != 0 || nt[3] != 0) return kNotAnImage;
  const std::uint16_t characteristics = readLe16(&nt[22]);
  return (characteristics & kDllCharacteristic) != 0 ? kDllImage : kExecutableImage;
}

bool AcceptUnverifiedSetup(std::string_view finishedPath, std::string_view setupPath,
                           std::int64_t contentLength, const std::filesystem::path& fileOnDisk) {
  if (!equalsIgnoreCase(finishedPath, setupPath)) return false;
  if (contentLength < 0 || PathSize(fileOnDisk) != static_cast<std::uint64_t>(contentLength)) {
    return false;
  }
  return GetImageKind(fileOnDisk) == kExecutableImage;
}

bool AcceptUnverifiedSetup(std::string_view finishedPath, std::string_view setupPath,
                           std::int64_t contentLength) {
  return AcceptUnverifiedSetup(finishedPath, setupPath, contentLength,
                               std::filesystem::path(std::string(finishedPath)));
}

}  // namespace kvr
