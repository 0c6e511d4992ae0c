/*
 * Writes and reads the bytes of shell-link files. encodeShellLink lays out a fixed 76-byte header,
 * then a link information block naming the target in ASCII and UTF-16, then counted UTF-16 strings
 * and a zero terminal block. decodeShellLink checks the header size and class ID and skips the ID
 * list. It takes the target from the link information through linkInfoTarget, then reads the
 * strings in their fixed order. Every read goes through ByteReader, so a truncated file yields
 * nullopt instead of reading past the end.
 */
#include "platform/posix/shell_link.h"

#include <cctype>
#include <cstdint>

#include "base/text.h"

namespace kvr {

namespace {

// LinkFlags
constexpr std::uint32_t kHasLinkIdList = 0x01;
constexpr std::uint32_t kHasRelativePath = 0x08;
constexpr std::uint32_t kHasLinkInfo = 0x02;
constexpr std::uint32_t kHasName = 0x04;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kHasArguments = 0x20;
constexpr std::uint32_t kHasIconLocation = 0x40;
constexpr std::uint32_t kIsUnicode = 0x80;

constexpr std::uint32_t kHeaderSize = 0x4C;
constexpr std::uint32_t kLinkInfoHeaderSize = 0x24;  // with the Unicode path offsets
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x01;
constexpr std::uint32_t kShowNormal = 1;
constexpr std::uint32_t kDriveFixed = 3;

// 00021401-0000-0000-C000-000000000046, as stored.
constexpr std::uint8_t kShellLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Little-endian, low byte first; put32(out, 0x4C) appends 4C 00 00 00.
void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The ANSI form of the path: characters outside ASCII cannot be trusted to any code page here,
// and readers use the Unicode form that follows anyway.
std::string ansiPath(const std::string& path) {
  std::string out;
  // Each code point at or above 0x80 becomes one '?', so "C:\é" gives "C:\?".
  for (char32_t c : utf8ToUtf32(path)) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Every offset in the block is counted from its start. For the target "C:\a", the volume ID takes
// 17 bytes and the ANSI path 5. The ANSI suffix takes 1, the UTF-16 path 10 and its suffix 2. The
// offsets are then 36, 53, 58, 59 and 69, for a total of 71.
std::string linkInfo(const std::string& target) {
  std::string volumeId;
  // The size 0x11 is four 4-byte fields plus the one zero byte of the label, which sits at offset
  // 0x10.
  put32(volumeId, 0x11);  // VolumeIDSize: 16 bytes of fields and an empty label
  put32(volumeId, kDriveFixed);
  put32(volumeId, 0);     // DriveSerialNumber
  put32(volumeId, 0x10);  // VolumeLabelOffset
  volumeId += '\0';

  std::string basePath = ansiPath(target) + '\0';
  std::string suffix(1, '\0');
  std::string basePathUnicode = encodeUtf16Le(target) + std::string(2, '\0');
  std::string suffixUnicode(2, '\0');

  const std::uint32_t volumeIdOffset = kLinkInfoHeaderSize;
  const std::uint32_t basePathOffset = volumeIdOffset + volumeId.size();
  const std::uint32_t suffixOffset = basePathOffset + basePath.size();
  const std::uint32_t basePathUnicodeOffset = suffixOffset + suffix.size();
  const std::uint32_t suffixUnicodeOffset = basePathUnicodeOffset + basePathUnicode.size();
  const std::uint32_t total = suffixUnicodeOffset + suffixUnicode.size();

  std::string out;
  put32(out, total);
  put32(out, kLinkInfoHeaderSize);
  put32(out, kVolumeIdAndLocalBasePath);
  put32(out, volumeIdOffset);
  put32(out, basePathOffset);
  put32(out, 0);  // CommonNetworkRelativeLinkOffset
  put32(out, suffixOffset);
  put32(out, basePathUnicodeOffset);
  put32(out, suffixUnicodeOffset);
  return out + volumeId + basePath + suffix + basePathUnicode + suffixUnicode;
}

// "C:\x" passes; "C:x", "\\server\share" and "/x" do not.
bool isAbsoluteLocalPath(const std::string& path) {
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         path[2] == '\\';
}

// Little-endian reads that fail instead of running past the end.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
  // The count is compared with the room left after offset, and only once offset is known to be in
  // range, so offset + count is never computed and cannot wrap.
  bool has(std::size_t offset, std::size_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  // Bytes are taken from the highest to the lowest, so 4C 00 00 00 gives 0x4C. width is at most 4
  // for the 32-bit result.
  std::optional<std::uint32_t> read(std::size_t offset, int width) const {
    if (!has(offset, static_cast<std::size_t>(width))) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) {
      v = (v << 8) | static_cast<unsigned char>(bytes_[offset + static_cast<std::size_t>(i)]);
    }
    return v;
  }
  std::string_view slice(std::size_t offset, std::size_t count) const {
    return bytes_.substr(offset, count);
  }
  // The zero-terminated string at offset: UTF-16 units when wide, else single bytes.
  std::optional<std::string> terminated(std::size_t offset, bool wide) const {
    const std::size_t unit = wide ? 2 : 1;
    // The string must end in a zero unit inside the bytes; without one the result is nullopt. The
    // text excludes the terminator.
    for (std::size_t end = offset; has(end, unit); end += unit) {
      if (*read(end, static_cast<int>(unit)) == 0) {
        const std::string_view text = slice(offset, end - offset);
        return wide ? decodeUtf16Le(text) : std::string(text);
      }
    }
    return std::nullopt;
  }

 private:
  std::string_view bytes_;
};

std::optional<std::string> linkInfoTarget(const ByteReader& in, std::size_t start) {
  const auto size = in.read(start, 4);
  const auto headerSize = in.read(start + 4, 4);
  const auto flags = in.read(start + 8, 4);
  // The whole block must fit within the bytes as its own size field claims.
  if (!size || !headerSize || !flags || !in.has(start, *size)) return std::nullopt;
  // A block without a local base path yields an empty target, not a failure.
  if (!(*flags & kVolumeIdAndLocalBasePath)) return std::string();
  // Only a header of 0x24 bytes or more carries the Unicode path offset at 0x1C. An offset of zero
  // there falls back to the ANSI offset at 0x10.
  if (*headerSize >= kLinkInfoHeaderSize) {
    if (auto offset = in.read(start + 0x1C, 4); offset && *offset != 0) {
      return in.terminated(start + *offset, true);
    }
  }
  const auto offset = in.read(start + 0x10, 4);
  if (!offset) return std::nullopt;
  return in.terminated(start + *offset, false);
}

}  // namespace

std::optional<ShellLink> decodeShellLink(std::string_view bytes) {
  const ByteReader in(bytes);
  // A missing size compares unequal to kHeaderSize, so a file under 4 bytes is rejected here too.
  if (in.read(0, 4) != kHeaderSize || !in.has(4, sizeof kShellLinkClsid) ||
      in.slice(4, sizeof kShellLinkClsid) !=
          std::string_view(reinterpret_cast<const char*>(kShellLinkClsid),
                           sizeof kShellLinkClsid)) {
    return std::nullopt;
  }
  const auto flags = in.read(0x14, 4);
  const auto iconIndex = in.read(0x38, 4);
  if (!flags || !iconIndex) return std::nullopt;
  ShellLink link;
  // The field is read unsigned and reinterpreted, so FF FF FF FF gives -1.
  link.iconIndex = static_cast<std::int32_t>(*iconIndex);

  std::size_t at = kHeaderSize;
  if (*flags & kHasLinkIdList) {
    const auto size = in.read(at, 2);
    if (!size) return std::nullopt;
    // The ID list is skipped, not read: a 2-byte size and that many bytes, so a size of 20 moves
    // at by 22.
    at += 2 + *size;
  }
  if (*flags & kHasLinkInfo) {
    auto target = linkInfoTarget(in, at);
    if (!target) return std::nullopt;
    link.target = std::move(*target);
    // linkInfoTarget has already read this size successfully, so the value is present; at moves
    // past the whole block.
    at += *in.read(at, 4);
  }
  const bool wide = (*flags & kIsUnicode) != 0;
  std::string relativePath;
  // The order is the order the strings appear in the file. The relative path is read only to step
  // over it.
  const std::pair<std::string*, std::uint32_t> parts[] = {
      {&link.description, kHasName},
      {&relativePath, kHasRelativePath},
      {&link.workingDirectory, kHasWorkingDir},
      {&link.arguments, kHasArguments},
      {&link.iconLocation, kHasIconLocation},
  };
  for (const auto& [text, flag] : parts) {
    if (!(*flags & flag)) continue;
    const auto count = in.read(at, 2);
    // The count is in characters, doubled for UTF-16; a count of 5 wide covers 10 bytes and moves
    // at by 12.
    const std::size_t length = count ? *count * (wide ? 2u : 1u) : 0;
    if (!count || !in.has(at + 2, length)) return std::nullopt;
    const std::string_view units = in.slice(at + 2, length);
    *text = wide ? decodeUtf16Le(units) : std::string(units);
    at += 2 + length;
  }
  return link;
}

std::optional<std::string> encodeShellLink(const ShellLink& link) {
  if (!isAbsoluteLocalPath(link.target)) return std::nullopt;

  // Every link written has link information and Unicode strings, and never an ID list or relative
  // path.
  std::uint32_t flags = kHasLinkInfo | kIsUnicode;
  std::string strings;
  // StringData comes in this fixed order; each is a count of UTF-16 units and the units.
  const std::pair<const std::string*, std::uint32_t> parts[] = {
      {&link.description, kHasName},
      {&link.workingDirectory, kHasWorkingDir},
      {&link.arguments, kHasArguments},
      {&link.iconLocation, kHasIconLocation},
  };
  for (const auto& [text, flag] : parts) {
    // An empty string keeps its flag clear and is left out, and decoding reads an absent string
    // back as empty.
    if (text->empty()) continue;
    std::u16string units = utf8ToUtf16(*text);
    // The count field holds 16 bits, so 65535 units is the most one string can have.
    if (units.size() > 0xFFFF) return std::nullopt;
    flags |= flag;
    put16(strings, static_cast<std::uint16_t>(units.size()));
    strings += encodeUtf16Le(*text);
  }

  std::string out;
  // The header fields add up to 4 + 16 + 4 + 4 + 24 + 4 + 4 + 4 + 2 + 10 = 76 bytes, the size
  // written first.
  put32(out, kHeaderSize);
  out.append(reinterpret_cast<const char*>(kShellLinkClsid), sizeof kShellLinkClsid);
  put32(out, flags);
  put32(out, 0);         // FileAttributes
  out.append(24, '\0');  // creation, access and write times
  put32(out, 0);         // FileSize
  put32(out, static_cast<std::uint32_t>(link.iconIndex));
  put32(out, kShowNormal);
  put16(out, 0);         // HotKey
  out.append(10, '\0');  // Reserved1 (2), Reserved2 (4), Reserved3 (4)

  out += linkInfo(link.target);
  out += strings;
  // Four zero bytes end the file, after the strings.
  put32(out, 0);  // TerminalBlock
  return out;
}

}  // namespace kvr
