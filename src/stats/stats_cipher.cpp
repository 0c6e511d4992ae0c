#include "stats_cipher.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

#include "base/base64.h"

namespace kvr {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kBlockBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

std::optional<std::string> StatsKeyFromText(std::string_view keyText) {
  const std::optional<std::string> decoded = DecodeBase64(keyText);
  if (!decoded || decoded->size() > kKeyBytes) return std::nullopt;
  std::string key(kKeyBytes, '\0');
  key.replace(0, decoded->size(), *decoded);
  return key;
}

const std::string& StatsKey() {
  // The key text is a constant of ours; a bad one is caught by the tests, and the zero key
  // that would follow only makes the service reject the records.
  static const std::string key = StatsKeyFromText(kStatsKeyText).value_or(std::string(32, '\0'));
  return key;
}

std::optional<std::string> EncryptStatsRecord(std::string_view plaintext, std::string_view key) {
  if (key.size() != kKeyBytes || plaintext.size() > INT_MAX - kBlockBytes) return std::nullopt;
  CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!context) return std::nullopt;
  // ECB needs no initialisation vector; EVP pads with PKCS#7 by default.
  if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_ecb(), nullptr,
                         reinterpret_cast<const unsigned char*>(key.data()), nullptr) != 1) {
    return std::nullopt;
  }
  std::string out(plaintext.size() + kBlockBytes, '\0');
  auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
  int written = 0;
  int tail = 0;
  if (EVP_EncryptUpdate(context.get(), outBytes, &written,
                        reinterpret_cast<const unsigned char*>(plaintext.data()),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), outBytes + written, &tail) != 1) {
    return std::nullopt;
  }
  out.resize(static_cast<std::size_t>(written + tail));
  return out;
}

std::optional<std::string> EncodeStatsPayload(std::string_view recordJson) {
  const std::optional<std::string> cipherText = EncryptStatsRecord(recordJson);
  if (!cipherText) return std::nullopt;
  return EncodeBase64(*cipherText);
}

}  // namespace kvr
