#include "stats_cipher.h"

#include <algorithm>
#include <stdexcept>

#include "base/base64.h"
#include "base/system_crypto.h"

namespace kvr {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kBlockBytes = 16;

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
  if (key.size() != kKeyBytes) return std::nullopt;
  // ECB with PKCS#7 padding: 1 to 16 bytes, each holding the count, so a whole block of
  // padding follows a plaintext that fills its last block.
  const std::size_t padding = kBlockBytes - plaintext.size() % kBlockBytes;
  std::string out(plaintext);
  out.append(padding, static_cast<char>(padding));
  Aes256::Key keyBytes{};
  std::copy(key.begin(), key.end(), keyBytes.begin());
  try {
    Aes256 aes(keyBytes);
    auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
    if (!aes.encryptBlocks(bytes, bytes, out.size())) return std::nullopt;
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> EncodeStatsPayload(std::string_view recordJson) {
  const std::optional<std::string> cipherText = EncryptStatsRecord(recordJson);
  if (!cipherText) return std::nullopt;
  return EncodeBase64(*cipherText);
}

}  // namespace kvr
