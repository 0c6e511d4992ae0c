/*
 * Replaces placeholders in language-file texts literally, never as format strings. composeText
 * swaps every "%s" through the shared replaceAll. composeLicenseText uses its own case-blind scan
 * twice: first "%s1" becomes the quoted caption, then "%s2" becomes the product name.
 */
#include "i18n/compose_text.h"

#include "base/text.h"

namespace kvr {

namespace {

bool asciiEqualIgnoreCase(char a, char b) {
  // Only ASCII A-Z are folded, by adding 32; every other byte, UTF-8 bytes included, must match
  // exactly.
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  return lower(a) == lower(b);
}

// Replaces every occurrence of an ASCII placeholder, ignoring its case. Replaced text is not
// searched again.
std::string replaceAllIgnoreCase(std::string_view text, std::string_view what,
                                 std::string_view with) {
  std::string result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Fewer bytes left than the placeholder means no match, so the loop never reads past the end
    // of text.
    bool match = text.size() - pos >= what.size();
    for (std::size_t i = 0; match && i < what.size(); ++i) {
      match = asciiEqualIgnoreCase(text[pos + i], what[i]);
    }
    if (match) {
      result += with;
      // Jumping past the whole placeholder keeps the inserted text from being scanned again.
      pos += what.size();
    } else {
      result += text[pos++];
    }
  }
  return result;
}

}  // namespace

std::string composeText(std::string_view text, std::string_view productName) {
  return replaceAll(text, "%s", productName);
}

std::string composeLicenseText(std::string_view text, std::string_view installCaption,
                               std::string_view productName) {
  const std::string quoted = "\"" + std::string(installCaption) + "\"";
  // Example: "Press %S1 to accept %s2" with caption Install Now gives "Press \"Install Now\" to
  // accept " followed by the product name.
  return replaceAllIgnoreCase(replaceAllIgnoreCase(text, "%s1", quoted), "%s2", productName);
}

}  // namespace kvr
