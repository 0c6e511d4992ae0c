// Decoding of a statistics record as the installer posts it: the form field "data" holds the
// Base64 text of the record JSON enciphered with AES-256 in ECB mode with PKCS#7 padding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvr::update_server {

// The key shared with the installer (32 bytes).
const std::string& statsKey();

// The decoded value of the first field `name` of a form body ("+" is a blank, "%XX" a byte).
std::optional<std::string> formField(std::string_view body, std::string_view name);

// Standard Base64 with "=" fill; nullopt on any bad character or length.
std::optional<std::string> decodeBase64(std::string_view text);
std::string encodeBase64(std::string_view bytes);

// AES-256-ECB with PKCS#7 padding under `key`.
std::optional<std::string> decipherRecord(std::string_view cipherText, std::string_view key);
std::optional<std::string> encipherRecord(std::string_view plainText, std::string_view key);

// The record JSON text of a whole "data=..." body, or an error message.
struct DecodedRecord {
  std::optional<std::string> json;
  std::string error;
};
DecodedRecord decodeStatsBody(std::string_view body);

}  // namespace kvr::update_server
