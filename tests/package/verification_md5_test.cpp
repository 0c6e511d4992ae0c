/*
 * Checks the MD5 entry points against the RFC 1321 test suite, their handling of missing paths and
 * folders, case-blind comparison of hex texts, and how streams and files are read in blocks. A
 * recording stream buffer captures the size of each read, so the block size kStreamMd5BlockSize
 * can be checked exactly. Sizes around kFileMd5ViewSize exercise the file's mapped views.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "package/verification.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace kvr {
namespace {

using test::TempDir;
using test::writeFileBytes;

struct Rfc1321Case {
  std::string input;
  std::string md5;
};

// The test suite of RFC 1321, appendix A.5.
const std::vector<Rfc1321Case> kRfc1321 = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890"
     "1234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(VerificationMd5, Rfc1321SuiteThroughEveryEntryPoint) {
  TempDir dir;
  for (const Rfc1321Case& c : kRfc1321) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Md5Hex(c.input), c.md5);

    std::istringstream stream(c.input);
    EXPECT_EQ(StreamMD5(stream), c.md5);

    writeFileBytes(dir / "f.bin", c.input);
    EXPECT_EQ(FileMD5(dir / "f.bin"), c.md5);

    // Fed one byte at a time, the accumulator gives the same digest.
    Md5Accumulator pieces;
    for (char ch : c.input) pieces.update(&ch, 1);
    // size counts every byte fed so far, one per update call here.
    EXPECT_EQ(pieces.size(), c.input.size());
    EXPECT_EQ(pieces.finishHex(), c.md5);
  }
}

TEST(VerificationMd5, MissingOrUnreadablePathGivesEmptyInputDigest) {
  TempDir dir;
  // The digest of no input; a path that cannot be read yields it instead of an error.
  const std::string empty = "d41d8cd98f00b204e9800998ecf8427e";
  EXPECT_EQ(FileMD5(dir / "missing.bin"), empty);
  EXPECT_EQ(FileMD5(dir.path()), empty);  // a folder
  EXPECT_EQ(PathSize(dir / "missing.bin"), 0u);
  EXPECT_EQ(PathSize(dir.path()), 0u);
}

TEST(VerificationMd5, TextsCompareWithoutRegardToCase) {
  EXPECT_TRUE(SameMd5Text("900150983CD24FB0D6963F7D28E17F72", Md5Hex("abc")));
  EXPECT_FALSE(SameMd5Text("900150983cd24fb0d6963f7d28e17f73", Md5Hex("abc")));
  // Two empty texts do not count as the same, so an empty expected value never matches.
  EXPECT_FALSE(SameMd5Text("", Md5Hex("")));
}

// A stream buffer over a string that records the size of every read asked of it.
class RecordingBuffer : public std::stringbuf {
 public:
  explicit RecordingBuffer(const std::string& text) : std::stringbuf(text) {}
  // Requested sizes in call order; the tests compare the whole list.
  std::vector<std::streamsize> reads;

 protected:
  // Bulk reads through sgetn land here, so the list shows how StreamMD5 asks for its blocks.
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    reads.push_back(n);
    return std::stringbuf::xsgetn(s, n);
  }
};

TEST(VerificationMd5, StreamIsReadInFiveMebibyteBlocksAroundTheBoundary) {
  const std::size_t block = kStreamMd5BlockSize;
  struct Case {
    std::size_t size;
    std::vector<std::streamsize> reads;
  };
  const std::vector<Case> cases = {
      {block, {std::streamsize(block)}},
      {block + 1, {std::streamsize(block), 1}},
      {2 * block + 7, {std::streamsize(block), std::streamsize(block), 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string bytes = test::patternBytes(c.size);
    RecordingBuffer buffer(bytes);
    std::istream stream(&buffer);
    // The position starts at 123 yet the digest covers all bytes, so StreamMD5 reads from the
    // start and puts the position back afterwards.
    stream.seekg(123);  // the caller's position survives the digest
    EXPECT_EQ(StreamMD5(stream), Md5Hex(bytes));
    EXPECT_EQ(buffer.reads, c.reads);
    EXPECT_EQ(stream.tellg(), std::istream::pos_type(123));

    // FileMD5 walks the same bytes through mapped views.
    TempDir dir;
    writeFileBytes(dir / "big.bin", bytes);
    EXPECT_EQ(FileMD5(dir / "big.bin"), Md5Hex(bytes));
    // PathSize gives the file's byte count at the same sizes.
    EXPECT_EQ(PathSize(dir / "big.bin"), c.size);
  }
}

TEST(VerificationMd5, FileDigestAcrossViewBoundaries) {
  TempDir dir;
  for (std::size_t size :
       {kFileMd5ViewSize - 1, kFileMd5ViewSize, kFileMd5ViewSize + 1, 3 * kFileMd5ViewSize + 5}) {
    SCOPED_TRACE(size);
    const std::string bytes = test::patternBytes(size);
    writeFileBytes(dir / "v.bin", bytes);
    EXPECT_EQ(FileMD5(dir / "v.bin"), Md5Hex(bytes));
  }
}

}  // namespace
}  // namespace kvr
