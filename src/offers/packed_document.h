// Packed offer documents: an INI value holding Base64 text of a zlib stream whose content is
// UTF-16 LE JSON. Decoding is bounded: a document that inflates beyond kMaxPackedDocumentBytes,
// nests deeper than kMaxPackedDocumentDepth or fails any step is refused as a whole.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kvr {

// Largest inflated document (UTF-16 bytes) that is read; a larger one is a failed load.
inline constexpr std::size_t kMaxPackedDocumentBytes = 4 * 1024 * 1024;
// Deepest nesting of arrays and objects accepted (the real documents use four levels).
inline constexpr std::size_t kMaxPackedDocumentDepth = 32;

// The JSON of a packed value; nullopt when any step fails: characters outside Base64, a broken
// or truncated zlib stream (or bytes after its end), an oversized result, an odd byte count or
// a lone surrogate in the UTF-16 text, JSON that does not parse or nests too deep. A leading
// byte-order mark in the text is skipped.
std::optional<nlohmann::json> decodePackedDocument(std::string_view value);

// The packed value of a document, as the offer tools write it.
std::string encodePackedDocument(const nlohmann::json& document);

}  // namespace kvr
