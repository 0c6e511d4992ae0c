// Links inside offer texts: a check or legal line carries "<a href=URL>caption</a>" items, in any
// letter case. The label that shows the line gets the text with " href=URL" taken out, so that it
// sees plain link tags, and opens link 1 or link 2 when its first or second item is clicked.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvr {

// The URLs of the text's "<a href=" items in order: for each, what lies between "<a href=" and
// the next ">", verbatim (quotes stay). An item without a closing ">" ends the list. Each item
// is found once, so every input ends after one pass.
std::vector<std::string> offerTextLinkUrls(std::string_view text);

// One text kind of an offer entry (its check text, or its legal text) with its two links.
struct OfferLinkedText {
  std::string text;  // as the label shows it
  std::string link1;
  std::string link2;
};

// Takes one item's text into target: the item's first URL fills link 1 and its second link 2,
// each only while that slot is still empty; further URLs are ignored. The stored text is the
// item's text with the first " href=" + link 1 and then the first " href=" + link 2 removed
// (" href=" in any letter case, the URL exactly).
void takeOfferLinkedText(OfferLinkedText& target, std::string_view itemText);

// The address to open for a link: http and https links only (surrounding quotes dropped);
// nullopt for anything else (empty, "file:", "javascript:", a program path).
std::optional<std::string> openableOfferLink(std::string_view link);

}  // namespace kvr
