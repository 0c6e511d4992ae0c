/*
 * Computes MD5 texts on top of SystemMd5. Md5Accumulator feeds pieces into one SystemMd5 and
 * counts the bytes. Md5Hex, StreamMD5 and FileMD5 each build a local accumulator, feed it and
 * return finishHex. A failed read stops the feeding instead of raising, so the result covers only
 * the bytes fed so far.
 */
#include "base/md5.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/system_crypto.h"
#include "base/system_file.h"
#include "base/text.h"

namespace kvr {

namespace {

// Each byte becomes two lower-case digits, high nibble first: 0xA3 gives "a3", and 16 digest bytes
// give 32 characters.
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

}  // namespace

Md5Accumulator::Md5Accumulator() : digest_(std::make_unique<SystemMd5>()) {}

Md5Accumulator::~Md5Accumulator() = default;

void Md5Accumulator::reset() {
  // Finishing discards the pending digest and leaves SystemMd5 restarted for new input.
  digest_->finish();
  size_ = 0;
}

void Md5Accumulator::update(const void* data, std::size_t size) {
  if (size == 0) return;
  digest_->update(data, size);
  size_ += size;
}

std::string Md5Accumulator::finishHex() {
  const std::array<std::uint8_t, 16> digest = digest_->finish();
  size_ = 0;
  return toHex(digest.data(), digest.size());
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
  // Clearing the end-of-file and fail bits first lets tellg and the seeks work on a stream that
  // was already read to its end.
  stream.clear();
  const std::istream::pos_type position = stream.tellg();
  stream.seekg(0, std::ios::end);
  const std::istream::pos_type end = stream.tellg();
  stream.seekg(0, std::ios::beg);
  if (position != std::istream::pos_type(-1) && end != std::istream::pos_type(-1) && stream) {
    // The length read is the end offset, whatever the position was on entry; for example, 12 MiB
    // is read as 5, 5 and 2 MiB.
    std::uint64_t remaining = static_cast<std::uint64_t>(std::streamoff(end));
    std::vector<char> block(kStreamMd5BlockSize);
    // Full blocks while more than one block remains, then the rest (0 to 5 MiB) in one piece.
    while (remaining > 0) {
      const std::size_t want = static_cast<std::size_t>(
          remaining > kStreamMd5BlockSize ? kStreamMd5BlockSize : remaining);
      stream.read(block.data(), static_cast<std::streamsize>(want));
      const std::streamsize got = stream.gcount();
      if (got > 0) md5.update(block.data(), static_cast<std::size_t>(got));
      // A short read ends the loop, leaving the digest of the bytes read so far.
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
  std::error_code error;
  const SystemFile file = SystemFile::open(path, FileOpen::kRead, error);
  const std::optional<std::uint64_t> size = file.valid() ? file.size() : std::nullopt;
  if (!size) return md5.finishHex();
  // Offsets advance by 655360 bytes; a 1500000-byte file maps views of 655360, 655360 and 189280
  // bytes.
  for (std::uint64_t offset = 0; offset < *size; offset += kFileMd5ViewSize) {
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(kFileMd5ViewSize, *size - offset));
    const std::optional<MappedFileView> view = MappedFileView::map(file, offset, length);
    if (!view) break;
    md5.update(view->bytes().data(), view->bytes().size());
  }
  return md5.finishHex();
}

}  // namespace kvr
