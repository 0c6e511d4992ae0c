/*
 * Turns a posted statistics body into record JSON text. formField extracts and form-decodes the
 * "data" field, decodeBase64 checks and decodes it, and decipherRecord runs it through OpenSSL
 * AES-256-ECB via runCipher; encodeBase64 and encipherRecord go the other way. Each step returns
 * nullopt on failure, and decodeStatsBody turns the first failing step into its own error message.
 * Both Base64 decoding and the cipher limit their data to kMaxRecord bytes.
 */
#include "stats_record.h"

#include <openssl/evp.h>

#include <memory>

namespace kvr::update_server {
namespace {

// Upper bound for one record, 1 MiB. It applies to cipher input and to decoded Base64 output,
// which is estimated as text length / 4 * 3.
constexpr std::size_t kMaxRecord = 1 << 20;

// Value of one hex digit in either case, or -1; formDecode treats -1 as "not an escape".
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" without two hex digits after it is copied as it stands. Example: "a%2Bb+c" becomes "a+b
// c", while a trailing "%4" stays literal.
std::string formDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
               hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Shared body of both cipher directions. It returns nullopt unless the key is exactly 32 bytes,
// the input is at most kMaxRecord bytes, and every OpenSSL call returns 1.
std::optional<std::string> runCipher(std::string_view input, std::string_view key, bool encrypt) {
  if (key.size() != 32 || input.size() > kMaxRecord) return std::nullopt;
  CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!context) return std::nullopt;
  const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
  if (EVP_CipherInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, keyBytes, nullptr,
                        encrypt ? 1 : 0) != 1) {
    return std::nullopt;
  }
  // PKCS#7 padding adds at most one 16-byte block, so 32 spare bytes cover everything that Update
  // and Final write together.
  std::string out(input.size() + 32, '\0');
  int written = 0;
  int tail = 0;
  auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(context.get(), outBytes, &written,
                       reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), outBytes + written, &tail) != 1) {
    return std::nullopt;
  }
  // Cuts the buffer to the bytes actually written. When deciphering, Final strips the padding and
  // fails on malformed padding, which gives nullopt.
  out.resize(static_cast<std::size_t>(written + tail));
  return out;
}

}  // namespace

// A function-local static, so the text is decoded once, on the first call, and all later callers
// share the result.
const std::string& statsKey() {
  static const std::string key = *decodeBase64("TmV2ZXJVc2VUaGlzS2V5SW5Qcm9kdWN0aW9uUGxlYXM=");
  return key;
}

// Walks the &-separated pairs in order and returns the first pair whose decoded name equals
// `name`. A pair without "=" yields an empty value; nullopt means no pair matched. Example: body
// "a=1&data=x%2By" with name "data" skips "a=1" and returns "x+y".
std::optional<std::string> formField(std::string_view body, std::string_view name) {
  while (!body.empty()) {
    const std::size_t end = body.find('&');
    const std::string_view pair = body.substr(0, end);
    // With no "&" left, the whole rest is consumed, so the loop ends after this pair.
    body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
    const std::size_t equals = pair.find('=');
    if (formDecode(pair.substr(0, equals)) != name) continue;
    return equals == std::string_view::npos ? std::string() : formDecode(pair.substr(equals + 1));
  }
  return std::nullopt;
}

// Checks length and alphabet itself, then lets EVP_DecodeBlock do the decoding. DecodeBlock counts
// every 4 characters as 3 bytes, "=" fill included, so the fill count is subtracted afterwards.
// Example: a 4-character group ending in one "=" gives 3, trimmed to 2.
std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0 || text.size() / 4 * 3 > kMaxRecord) return std::nullopt;
  std::size_t fill = 0;
  while (fill < 2 && fill < text.size() && text[text.size() - 1 - fill] == '=') ++fill;
  for (std::size_t i = 0; i < text.size() - fill; ++i) {
    const char c = text[i];
    const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '+' || c == '/';
    if (!valid) return std::nullopt;
  }
  std::string out(text.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  if (length < 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(length) - fill);
  return out;
}

// EncodeBlock writes 4 characters for every started 3 bytes, plus a terminating NUL. Example: 4
// bytes need (4+2)/3*4 = 8 characters in a 9-byte buffer, which is then cut to the returned 8.
std::string encodeBase64(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// ECB cipher text is made of whole 16-byte blocks. Empty or partial-block input is refused before
// OpenSSL sees it.
std::optional<std::string> decipherRecord(std::string_view cipherText, std::string_view key) {
  if (cipherText.empty() || cipherText.size() % 16 != 0) return std::nullopt;
  return runCipher(cipherText, key, false);
}

std::optional<std::string> encipherRecord(std::string_view plainText, std::string_view key) {
  return runCipher(plainText, key, true);
}

// json is set only on success. On failure, error names the first step (field, Base64, cipher) that
// failed.
DecodedRecord decodeStatsBody(std::string_view body) {
  std::optional<std::string> data = formField(body, "data");
  if (!data) return {std::nullopt, "no data field"};
  // A '+' sent without form encoding arrives as a blank; Base64 has no blanks.
  for (char& c : *data) {
    if (c == ' ') c = '+';
  }
  const std::optional<std::string> cipherText = decodeBase64(*data);
  if (!cipherText) return {std::nullopt, "data is not Base64"};
  std::optional<std::string> json = decipherRecord(*cipherText, statsKey());
  if (!json) return {std::nullopt, "data does not decipher"};
  return {std::move(json), {}};
}

}  // namespace kvr::update_server
