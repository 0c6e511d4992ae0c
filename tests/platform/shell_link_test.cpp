/*
 * Checks the shell link encoder by parsing its output back the way a shell would. The parse reads
 * a fixed 0x4C-byte header carrying the link class ID. It then reads an optional LinkInfo block
 * with the local base path in ANSI and UTF-16, and counted UTF-16 strings chosen by flag bits. A
 * zero terminal block must end the buffer exactly. The second test covers leaving out empty
 * strings and refusing targets that are not absolute local paths.
 */
#include "platform/posix/shell_link.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/text.h"

namespace kvr {
namespace {

std::uint32_t u32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b.at(at + i));
  return v;
}
std::uint16_t u16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b.at(at)) |
                                    static_cast<unsigned char>(b.at(at + 1)) << 8);
}

// Reads a .lnk back as a shell would: header, LinkInfo (local base path), the strings.
struct ParsedLink {
  std::uint32_t flags = 0;
  std::int32_t iconIndex = 0;
  std::string basePathAnsi;
  std::string basePathUnicode;
  std::vector<std::string> strings;
};

// Offsets follow the header layout: flags at 0x14, icon index at 0x38, show command at 0x3C, and
// the first block at 0x4C. EXPECT failures are recorded but parsing goes on, so later fields are
// still compared.
ParsedLink parse(const std::string& b) {
  ParsedLink link;
  EXPECT_EQ(u32(b, 0), 0x4Cu);
  const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  EXPECT_EQ(std::memcmp(b.data() + 4, clsid, 16), 0);
  link.flags = u32(b, 0x14);
  link.iconIndex = static_cast<std::int32_t>(u32(b, 0x38));
  EXPECT_EQ(u32(b, 0x3C), 1u);  // SW_SHOWNORMAL
  std::size_t at = 0x4C;
  EXPECT_EQ(link.flags & 0x01, 0u);  // no ID list
  // Flag 0x02 means a LinkInfo block follows; its first word is its total size, which is used to
  // skip the block whole.
  if (link.flags & 0x02) {
    const std::size_t info = at;
    const std::uint32_t size = u32(b, info);
    const std::uint32_t headerSize = u32(b, info + 4);
    EXPECT_EQ(u32(b, info + 8) & 1u, 1u);  // VolumeIDAndLocalBasePath
    // The ANSI path offset at +16 counts from the block start, and c_str stops the copy at its
    // NUL.
    link.basePathAnsi = std::string(b.c_str() + info + u32(b, info + 16));
    // The Unicode offset at +28 exists only when the block header is 0x24 bytes or more. The path
    // is collected in 2-byte units up to a zero unit.
    if (headerSize >= 0x24) {
      std::size_t p = info + u32(b, info + 28);
      std::string units;
      while (u16(b, p) != 0) {
        units += b.substr(p, 2);
        p += 2;
      }
      link.basePathUnicode = decodeUtf16Le(units);
    }
    at += size;
  }
  // String blocks appear in this flag order. Each count is in UTF-16 units, so a count of 5 covers
  // 2 + 10 bytes.
  for (std::uint32_t flag : {0x04u, 0x08u, 0x10u, 0x20u, 0x40u}) {
    if (!(link.flags & flag)) continue;
    const std::uint16_t count = u16(b, at);
    link.strings.push_back(decodeUtf16Le(b.substr(at + 2, count * 2u)));
    at += 2 + count * 2u;
  }
  EXPECT_EQ(u32(b, at), 0u);  // terminal block
  EXPECT_EQ(at + 4, b.size());
  return link;
}

TEST(ShellLink, EncodesTargetAndStrings) {
  ShellLink link;
  link.target = R"(C:\Users\Zoë\Desktop\Kelvra Setup.exe)";
  link.arguments = "/resume \"x y\"";
  link.workingDirectory = R"(C:\Users\Zoë\Desktop)";
  link.description = "Kelvra Screen Recorder Installer";
  link.iconLocation = link.target;
  link.iconIndex = 2;
  auto bytes = encodeShellLink(link);
  ASSERT_TRUE(bytes);
  ParsedLink parsed = parse(*bytes);
  // Flag 0x08 is absent because no relative path is encoded. Every other string flag is present
  // because its field is non-empty.
  EXPECT_EQ(parsed.flags, 0x02u | 0x04u | 0x10u | 0x20u | 0x40u | 0x80u);
  EXPECT_EQ(parsed.iconIndex, 2);
  EXPECT_EQ(parsed.basePathUnicode, link.target);
  // The ANSI copy turns the character with no single-byte form into '?', while the Unicode copy
  // keeps the target unchanged.
  EXPECT_EQ(parsed.basePathAnsi, R"(C:\Users\Zo?\Desktop\Kelvra Setup.exe)");
  EXPECT_EQ(parsed.strings, (std::vector<std::string>{link.description, link.workingDirectory,
                                                      link.arguments, link.iconLocation}));
}

TEST(ShellLink, LeavesOutEmptyStringsAndRefusesBadTargets) {
  ShellLink link;
  link.target = R"(D:\a.exe)";
  auto bytes = encodeShellLink(link);
  ASSERT_TRUE(bytes);
  ParsedLink parsed = parse(*bytes);
  // 0x82 is only LinkInfo and 0x80, since every optional string was left empty.
  EXPECT_EQ(parsed.flags, 0x82u);
  EXPECT_TRUE(parsed.strings.empty());

  // Empty, relative, UNC and drive-relative targets are each refused.
  for (const char* target : {"", "a.exe", R"(\\server\share\a.exe)", "C:a.exe"}) {
    link.target = target;
    EXPECT_FALSE(encodeShellLink(link)) << target;
  }
  link.target = R"(C:\a.exe)";
  // 70000 characters cannot fit a 16-bit count, whose largest value is 65535.
  link.arguments = std::string(70000, 'x');
  EXPECT_FALSE(encodeShellLink(link));
}

}  // namespace
}  // namespace kvr
