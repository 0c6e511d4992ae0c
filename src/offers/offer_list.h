// The ";" lists of the offer configuration and its rules: items split on ";" and line breaks,
// leading blanks of an item skipped, empty items dropped; an item in single or double quotes may
// hold ";" (the quotes are dropped). Membership ignores letter case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvr {

std::vector<std::string> splitOfferList(std::string_view text);

bool isListed(std::string_view list, std::string_view value);

}  // namespace kvr
