// The only addresses the installer hands to a browser: http and https.
#pragma once

#include <string>

namespace kvr {

// True for "http://host..." or "https://host..." (scheme in any case) of at most 8192 bytes,
// without blanks or control characters. Everything else (file:, javascript:, a bare path)
// is refused: the shell would run or open it.
bool isWebAddress(const std::string& url);

}  // namespace kvr
