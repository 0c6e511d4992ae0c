// Base64 with the standard alphabet and "=" fill characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvr {

// No line breaks in the output.
std::string EncodeBase64(std::string_view bytes);

// Line breaks and blanks between the characters are skipped; any other character outside the
// alphabet, or a length that does not fit, gives nullopt. Missing "=" fill is tolerated.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace kvr
