/*
 * Splits the ";"-separated lists of the offer configuration into items and tests whether a value
 * is among them; isListed splits the whole list again on every call and compares each item with
 * equalsIgnoreCase.
 */
#include "offers/offer_list.h"

#include "base/text.h"

namespace kvr {

std::vector<std::string> splitOfferList(std::string_view text) {
  std::vector<std::string> items;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Leading blanks (and the breaks between items) are skipped.
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' ||
                                 text[pos] == '\n' || text[pos] == ';')) {
      ++pos;
    }
    if (pos >= text.size()) break;
    std::string item;
    char quote = text[pos];
    std::size_t end = std::string_view::npos;
    // Only a quote that has a matching closing quote starts a quoted item; an unclosed quote is
    // kept as an ordinary character, so "a;b gives "a and b.
    if (quote == '"' || quote == '\'') end = text.find(quote, pos + 1);
    if (end != std::string_view::npos) {
      item.assign(text.substr(pos + 1, end - pos - 1));
      pos = end + 1;
      // Whatever follows the closing quote up to the separator belongs to the item.
      std::size_t next = text.find_first_of(";\r\n", pos);
      if (next == std::string_view::npos) next = text.size();
      // Text after the closing quote is kept as written, blanks included: 'a;b' x;c gives "a;b x"
      // and "c".
      item.append(text.substr(pos, next - pos));
      pos = next;
    } else {
      std::size_t next = text.find_first_of(";\r\n", pos);
      if (next == std::string_view::npos) next = text.size();
      item.assign(text.substr(pos, next - pos));
      pos = next;
    }
    // An empty pair of quotes yields no item.
    if (!item.empty()) items.push_back(std::move(item));
  }
  return items;
}

bool isListed(std::string_view list, std::string_view value) {
  for (const std::string& item : splitOfferList(list)) {
    if (equalsIgnoreCase(item, value)) return true;
  }
  return false;
}

}  // namespace kvr
