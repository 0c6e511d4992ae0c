/*
 * Builds minimal Windows image headers in memory and checks how GetImageKind classifies them, then
 * checks that AcceptUnverifiedSetup accepts a setup file only when path, expected length and
 * executable kind all match. peImage writes only the fields the classification reads; each case
 * changes one of them, the file size or the headers' offset. Files go to a temporary folder
 * because both functions take paths.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "install/unverified_setup.h"
#include "package/verification.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

using test::TempDir;
using test::writeFileBytes;

// Stores value little-endian at at and at+1; bytes must already be that long.
void putLe16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}
void putLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The headers of a Windows image that the kind test reads: "MZ", the NT headers' offset at 60,
// "PE\0\0" there, and the file header's characteristics 22 bytes in.
std::string peImage(std::uint16_t characteristics, std::size_t size = 8192,
                    std::uint32_t ntOffset = 0x80) {
  std::string bytes(size, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  putLe32(bytes, 60, ntOffset);
  // The headers are written only when their first 24 bytes fit. The 64-bit sum keeps an offset
  // like 0xFFFFFFF0 from wrapping, so such an offset leaves only the offset field set.
  if (std::uint64_t(ntOffset) + 24 <= size) {
    bytes.replace(ntOffset, 4, std::string("PE\0\0", 4));
    putLe16(bytes, ntOffset + 4, 0x8664);  // machine
    putLe16(bytes, ntOffset + 22, characteristics);
  }
  return bytes;
}

constexpr std::uint16_t kExe = 0x0022;  // executable, large-address aware
// 0x2000 is the PE file header's DLL flag, added to the executable flags.
constexpr std::uint16_t kDll = 0x2000 | kExe;

TEST(VerificationImage, KindsOfGeneratedImages) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    ImageKind kind;
  };
  std::string noMz = peImage(kExe);
  noMz[0] = 'X';
  std::string noPe = peImage(kExe);
  // 0x81 is the second signature byte at the default offset 0x80, so "PE" becomes "PX".
  noPe[0x81] = 'X';
  const std::vector<Case> cases = {
      {"exe", peImage(kExe), kExecutableImage},
      {"dll", peImage(kDll), kDllImage},
      {"exactly 4096 bytes", peImage(kExe, 4096), kExecutableImage},
      {"4095 bytes", peImage(kExe, 4095), kNotAnImage},
      {"no MZ", noMz, kNotAnImage},
      {"no PE signature", noPe, kNotAnImage},
      // The NT headers must be readable in full: 248 bytes from their offset.
      {"headers cut by the end", peImage(kExe, 4096, 4096 - 100), kNotAnImage},
      {"headers offset far outside", peImage(kExe, 4096, 0xFFFFFFF0u), kNotAnImage},
      {"empty", std::string(), kNotAnImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes(dir / "image.exe", c.bytes);
    EXPECT_EQ(GetImageKind(dir / "image.exe"), c.kind);
  }
  EXPECT_EQ(GetImageKind(dir / "missing.exe"), kNotAnImage);
  // A folder path is not an image either.
  EXPECT_EQ(GetImageKind(dir.path()), kNotAnImage);
}

TEST(VerificationImage, UnverifiedSetupAcceptedOnlyWhenEveryConditionHolds) {
  TempDir dir;
  const std::string exe = peImage(kExe);
  const auto setup = (dir / "KVR_Setup.exe").string();
  const auto length = static_cast<std::int64_t>(exe.size());
  writeFileBytes(setup, exe);
  writeFileBytes(dir / "Other.exe", exe);
  writeFileBytes(dir / "Lib.dll", peImage(kDll));

  EXPECT_TRUE(AcceptUnverifiedSetup(setup, setup, length));
  // Paths compare without regard to case; the file itself is read where it lies.
  std::string shouted = (dir / "kvr_setup.EXE").string();
  // The mixed-case path need not exist on a case-sensitive file system, so the real setup path is
  // passed as the fourth argument.
  EXPECT_TRUE(AcceptUnverifiedSetup(shouted, setup, length, setup));

  EXPECT_FALSE(AcceptUnverifiedSetup((dir / "Other.exe").string(), setup, length));
  // The length must match exactly: one byte more is refused, and so is zero below.
  EXPECT_FALSE(AcceptUnverifiedSetup(setup, setup, length + 1));
  EXPECT_FALSE(AcceptUnverifiedSetup(setup, setup, 0));
  const auto dll = (dir / "Lib.dll").string();
  // A DLL whose path and length both match is still refused.
  EXPECT_FALSE(AcceptUnverifiedSetup(dll, dll, length));
  const auto missing = (dir / "Missing.exe").string();
  EXPECT_FALSE(AcceptUnverifiedSetup(missing, missing, 0));
}

}  // namespace
}  // namespace kvr
