/*
 * Splits dotted version strings into integers and compares them part by part, treating parts
 * missing from the shorter one as zeros.
 */
#include "offers/version_compare.h"

#include <string>
#include <vector>

#include "base/ini_document.h"

namespace kvr {
namespace {

std::vector<int> versionParts(std::string_view text) {
  std::vector<int> parts;
  std::size_t start = 0;
  // The <= gives the text after the last dot, or an empty text, one pass of its own. Example: "1.
  // 2..3" gives 1, 2, 3.
  while (start <= text.size()) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) dot = text.size();
    std::string part;
    for (char c : text.substr(start, dot - start)) {
      if (c != ' ') part.push_back(c);
    }
    if (!part.empty()) parts.push_back(parseIniInteger(part, 0));
    start = dot + 1;
  }
  return parts;
}

}  // namespace

int compareOfferVersions(std::string_view a, std::string_view b, int parts) {
  if (b.empty()) return -1;
  std::vector<int> left = versionParts(a);
  std::vector<int> right = versionParts(b);
  std::size_t count = parts < 0 ? right.size() : static_cast<std::size_t>(parts);
  // Parts beyond both versions are 0 on either side.
  count = std::min(count, std::max(left.size(), right.size()));
  for (std::size_t i = 0; i < count; ++i) {
    int x = i < left.size() ? left[i] : 0;
    int y = i < right.size() ? right[i] : 0;
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 0;
}

}  // namespace kvr
