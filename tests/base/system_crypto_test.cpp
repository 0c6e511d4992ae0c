/*
 * Checks the system-backed MD5, AES-256 and random-byte helpers against fixed expected outputs.
 * The AES tests share one key from countingKey, and hex turns digests and blocks into lowercase
 * text so they compare against string literals.
 */
#include "base/system_crypto.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace kvr {
namespace {

// Emits two lowercase digits per byte, high nibble first, so 0x5a becomes "5a" and a 16-byte
// digest becomes 32 characters.
std::string hex(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// Fills the key with 0, 1, 2 and so on through its last byte, a fixed key every test can rebuild
// without storing it.
Aes256::Key countingKey() {
  Aes256::Key key{};
  std::iota(key.begin(), key.end(), std::uint8_t{0});
  return key;
}

TEST(SystemCryptoTest, Md5KnownDigestsAndRestartAfterFinish) {
  SystemMd5 md5;
  md5.update("a", 1);
  md5.update("bc", 2);
  // The input arrives in two updates, so the expected digest also shows that the pieces are joined
  // before hashing.
  std::array<std::uint8_t, 16> digest = md5.finish();
  EXPECT_EQ(hex(digest.data(), 16), "900150983cd24fb0d6963f7d28e17f72");
  // After finish the digest starts over from nothing.
  digest = md5.finish();
  EXPECT_EQ(hex(digest.data(), 16), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(SystemCryptoTest, AesBlockMatchesTheStandardVector) {
  Aes256 aes(countingKey());
  const std::vector<std::uint8_t> plain = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                           0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  std::uint8_t out[16];
  ASSERT_TRUE(aes.encryptBlocks(plain.data(), out, 16));
  EXPECT_EQ(hex(out, 16), "8ea2b7ca516745bfeafc49904b496089");
  // Fifteen bytes is not a whole 16-byte block, so the call must refuse rather than encrypt a
  // partial block.
  EXPECT_FALSE(aes.encryptBlocks(plain.data(), out, 15));
}

// A stream cut into calls gives the same ciphertext as one call, in place or not, and decrypts
// back; the chain holds the last ciphertext block after each call.
TEST(SystemCryptoTest, CbcChainsAcrossCallsAndRoundTrips) {
  Aes256 aes(countingKey());
  std::vector<std::uint8_t> plain(96);
  std::iota(plain.begin(), plain.end(), std::uint8_t{7});
  Aes256::Block iv{};
  iv.fill(0x5a);

  Aes256::Block chain = iv;
  std::vector<std::uint8_t> whole(plain.size());
  ASSERT_TRUE(aes.encryptCbc(chain, plain.data(), whole.data(), whole.size()));
  EXPECT_TRUE(std::equal(chain.begin(), chain.end(), whole.end() - 16));

  chain = iv;
  std::vector<std::uint8_t> pieces = plain;
  ASSERT_TRUE(aes.encryptCbc(chain, pieces.data(), pieces.data(), 32));
  ASSERT_TRUE(aes.encryptCbc(chain, pieces.data() + 32, pieces.data() + 32, 64));
  EXPECT_EQ(pieces, whole);

  chain = iv;
  // Decryption splits at 48 rather than the 32 used for encryption, showing the result does not
  // depend on where the calls were cut.
  ASSERT_TRUE(aes.decryptCbc(chain, pieces.data(), pieces.data(), 48));
  ASSERT_TRUE(aes.decryptCbc(chain, pieces.data() + 48, pieces.data() + 48, 48));
  EXPECT_EQ(pieces, plain);
}

TEST(SystemCryptoTest, RandomBytesFillTheBuffer) {
  std::vector<std::uint8_t> a(64), b(64);
  ASSERT_TRUE(systemRandomBytes(a.data(), a.size()));
  ASSERT_TRUE(systemRandomBytes(b.data(), b.size()));
  // Two 64-byte draws that matched would point to an unfilled buffer or a repeating source.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace kvr
