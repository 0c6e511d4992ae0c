// The cipher of statistics records: AES-256 in ECB mode with PKCS#7 padding under the key shared
// with the statistics service, then standard Base64 on one line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvr {

// The Base64 text of the shared key; the statistics service holds the same text.
inline constexpr const char* kStatsKeyText = "TmV2ZXJVc2VUaGlzS2V5SW5Qcm9kdWN0aW9uUGxlYXM=";

// The 32-byte AES key that keyText decodes to: a shorter key is filled up with zero bytes.
// nullopt when keyText is not Base64 or decodes to more than 32 bytes.
std::optional<std::string> StatsKeyFromText(std::string_view keyText);

// The key of kStatsKeyText.
const std::string& StatsKey();

// The cipher text of plaintext (one byte per character): PKCS#7 adds 1 to 16 bytes, a whole
// block when the length is a multiple of 16. nullopt only when the cipher fails.
std::optional<std::string> EncryptStatsRecord(std::string_view plaintext,
                                              std::string_view key = StatsKey());

// The Base64 text of the enciphered record JSON; nullopt when it cannot be enciphered.
std::optional<std::string> EncodeStatsPayload(std::string_view recordJson);

}  // namespace kvr
