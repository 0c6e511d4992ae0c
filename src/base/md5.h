// MD5 digests: of a string, of a stream, of a file by path, or fed piece by piece.
//
// Nothing here raises for a missing or unreadable file: the result is the digest of what was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace kvr {

class SystemMd5;

// StreamMD5 reads in blocks of this size and holds one such buffer.
inline constexpr std::size_t kStreamMd5BlockSize = 5 * 1024 * 1024;
// FileMD5 maps the file in views of this size (ten 64 KiB allocation units).
inline constexpr std::size_t kFileMd5ViewSize = 10 * 64 * 1024;

// An MD5 digest built from pieces fed in order, for hashing a file while it grows.
class Md5Accumulator {
 public:
  Md5Accumulator();
  ~Md5Accumulator();
  Md5Accumulator(const Md5Accumulator&) = delete;
  Md5Accumulator& operator=(const Md5Accumulator&) = delete;

  void update(const void* data, std::size_t size);
  void update(std::string_view data) { update(data.data(), data.size()); }
  // Bytes fed since the start or the last reset.
  std::uint64_t size() const { return size_; }
  // The MD5 text of everything fed; the accumulator starts over afterwards.
  std::string finishHex();
  void reset();

 private:
  std::unique_ptr<SystemMd5> digest_;
  std::uint64_t size_ = 0;
};

// MD5 text: 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view data);
// Compares two MD5 texts without regard to letter case.
bool SameMd5Text(std::string_view a, std::string_view b);

// MD5 text of the stream's whole content, from offset 0 to its end, read in 5 MiB blocks; the
// stream's position is restored afterwards. A stream that cannot be read gives the digest of
// what was read.
std::string StreamMD5(std::istream& stream);

// MD5 text of the file at path, through read-only mapped views of 640 KiB (never the whole file
// at once). A file that cannot be opened or mapped gives the digest of what was read, so an
// unreadable or empty file yields the MD5 of empty input.
std::string FileMD5(const std::filesystem::path& path);

}  // namespace kvr
