// Form encoding of POST bodies (application/x-www-form-urlencoded, the way our servers read it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvr {

// A blank becomes "+", the characters A-Z a-z 0-9 * - . _ stay, every other character is its
// UTF-8 bytes as "%XX". A character that has no UTF-8 form (a lone surrogate) is sent as the
// reference "&#N;", itself percent-encoded so that it cannot split the field.
std::string EncodeFormValue(std::string_view text);

// Encodes each line (a name=value line is split at its first "=" and both sides are encoded)
// and joins the lines with "&". A single line is returned without any "&".
std::string EncodeFormFields(const std::vector<std::string>& lines);

}  // namespace kvr
