// Texts from language files are never format strings: their placeholders are replaced literally,
// so a stray "%d" or "%" in a translation shows as it stands.
#pragma once

#include <string>
#include <string_view>

namespace kvr {

// Every "%s" replaced by the product name ("%s Installer" -> "Kelvra Screen Recorder Installer").
std::string composeText(std::string_view text, std::string_view productName);

// The licence line: every "%s1" (any case) replaced by the "Install Now" caption in double
// quotes, then every "%s2" (any case) by the product name. Its two <a>...</a> items stay.
std::string composeLicenseText(std::string_view text, std::string_view installCaption,
                               std::string_view productName);

}  // namespace kvr
