/*
 * Tests the statistics payload chain. A timestamp and a form query become a JSON record, which is
 * enciphered with AES-256 in ECB mode under a key decoded from base64 text. The cipher text is
 * then base64-encoded and form-encoded into a data= body. A known answer pins the whole chain, and
 * parameterised cases check PKCS#7 padding by deciphering with padding turned off.
 */
#include "stats/stats_cipher.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "base/base64.h"
#include "stats/stats_form_encoding.h"
#include "stats/stats_record_json.h"

namespace kvr {
namespace {

// Deciphers without removing the padding, so that the test sees the padding bytes themselves.
std::string decipherRaw(const std::string& cipherText) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                          &EVP_CIPHER_CTX_free);
  EXPECT_EQ(EVP_DecryptInit_ex(context.get(), EVP_aes_256_ecb(), nullptr,
                               reinterpret_cast<const unsigned char*>(StatsKey().data()), nullptr),
            1);
  EVP_CIPHER_CTX_set_padding(context.get(), 0);
  // One extra block of room is left for the final call; the string is then cut to the bytes
  // actually written.
  std::string out(cipherText.size() + 16, '\0');
  int written = 0;
  int tail = 0;
  EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                    reinterpret_cast<const unsigned char*>(cipherText.data()),
                    static_cast<int>(cipherText.size()));
  EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &tail);
  out.resize(static_cast<std::size_t>(written + tail));
  return out;
}

TEST(StatsCipher, KnownAnswer) {
  const std::string json = StatsRecordJson("T", "a=1&b=2");
  // Each form pair becomes a string-valued field after the timestamp.
  ASSERT_EQ(json, R"({"timestamp":"T","a":"1","b":"2"})");
  const std::optional<std::string> payload = EncodeStatsPayload(json);
  ASSERT_TRUE(payload);
  // The whole body is compared, so a change to key, mode, padding, base64 or form encoding changes
  // this text.
  EXPECT_EQ(StatsInsertBody(*payload),
            "data=n2y3SwDW%2fL9%2b%2bQGWsQ1wTG2BbrEOOHo07lWKOmbtNoZrDnFPiaCEJ3h1Zl10yNqi");
}

TEST(StatsCipher, KeyIsTheDecodedKeyText) {
  // The key is 32 bytes, the AES-256 key size.
  EXPECT_EQ(StatsKey(), "NeverUseThisKeyInProductionPleas");
  // A shorter key is filled up with zero bytes; a longer one is refused.
  EXPECT_EQ(StatsKeyFromText(EncodeBase64("short")), std::string("short") + std::string(27, '\0'));
  // 33 bytes is one too many and is refused. Text that is not base64 and a key of the wrong length
  // passed directly also fail.
  EXPECT_FALSE(StatsKeyFromText(EncodeBase64(std::string(33, 'k'))));
  EXPECT_FALSE(StatsKeyFromText("not base64!"));
  EXPECT_FALSE(EncryptStatsRecord("x", "too short a key"));
}

struct PaddingCase {
  std::size_t jsonLength;
  std::size_t cipherLength;
  std::size_t base64Length;
  unsigned char padByte;  // also the number of padding bytes
};

class StatsPaddingTest : public testing::TestWithParam<PaddingCase> {};

TEST_P(StatsPaddingTest, PadsWithPkcs7) {
  const PaddingCase& c = GetParam();
  const std::string json(c.jsonLength, 'j');
  const std::optional<std::string> cipherText = EncryptStatsRecord(json);
  ASSERT_TRUE(cipherText);
  ASSERT_EQ(cipherText->size(), c.cipherLength);
  EXPECT_EQ(EncodeStatsPayload(json)->size(), c.base64Length);
  // Worked: 31 bytes take one 0x01 byte to reach 32. 32 bytes take a whole block of sixteen 0x10
  // bytes, giving 48 bytes and 64 base64 characters. Empty input becomes one padding block of 24
  // characters.
  EXPECT_EQ(decipherRaw(*cipherText), json + std::string(c.padByte, static_cast<char>(c.padByte)));
}

INSTANTIATE_TEST_SUITE_P(Lengths, StatsPaddingTest,
                         testing::Values(PaddingCase{31, 32, 44, 1}, PaddingCase{32, 48, 64, 16},
                                         PaddingCase{33, 48, 64, 15}, PaddingCase{0, 16, 24, 16}));

TEST(StatsCipher, EcbEnciphersEqualBlocksAlike) {
  const std::string cipherText = *EncryptStatsRecord(std::string(32, 'b'));
  // 32 'b' bytes form two equal plaintext blocks, and ECB turns them into equal cipher blocks.
  EXPECT_EQ(cipherText.substr(0, 16), cipherText.substr(16, 16));
}

TEST(StatsFormEncoding, EncodesByteByByte) {
  // Letters, digits and these marks pass unchanged.
  EXPECT_EQ(EncodeStatsFormValue("AZaz09@!$'()*-._"), "AZaz09@!$'()*-._");
  EXPECT_EQ(EncodeStatsFormValue("+/="), "%2b%2f%3d");
  // A space becomes '+'. Every other byte becomes %xx in lowercase hex, one byte at a time, so the
  // UTF-8 bytes of é become %c3%a9.
  EXPECT_EQ(EncodeStatsFormValue("a b"), "a+b");
  EXPECT_EQ(EncodeStatsFormValue("~?&%\"#,:;<>[]^`{|}"),
            "%7e%3f%26%25%22%23%2c%3a%3b%3c%3e%5b%5d%5e%60%7b%7c%7d");
  EXPECT_EQ(EncodeStatsFormValue(std::string("\0\n\x7F\xC3\xA9\xFF", 6)), "%00%0a%7f%c3%a9%ff");
  // The base64 characters '+', '/' and '=' are escaped inside the body.
  EXPECT_EQ(StatsInsertBody("ab+/=="), "data=ab%2b%2f%3d%3d");
}

}  // namespace
}  // namespace kvr
