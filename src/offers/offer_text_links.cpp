/*
 * Pulls link URLs out of offer texts, strips them again so that a label sees plain anchor tags,
 * and vets a clicked link before it is opened. offerTextLinkUrls and removeHref share one search
 * that ignores ASCII case, so "<A HREF=" is found like "<a href=", while the URL itself is
 * compared exactly. takeOfferLinkedText ties the two together: it fills the link slots first, then
 * removes those exact URLs from the display text.
 */
#include "offers/offer_text_links.h"

#include "base/text.h"

namespace kvr {
namespace {

constexpr std::string_view kLinkOpen = "<a href=";
constexpr std::string_view kHrefPart = " href=";

// Position of needle in haystack from pos on, comparing ASCII letters without regard to case.
std::size_t findAsciiNoCase(std::string_view haystack, std::string_view needle,
                            std::size_t pos = 0) {
  // Only A to Z are lowered, so bytes outside ASCII, such as UTF-8 sequences, compare as they are.
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  if (needle.size() > haystack.size()) return std::string_view::npos;
  for (std::size_t i = pos; i + needle.size() <= haystack.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && lower(haystack[i + k]) == lower(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

// Removes the first " href=" (any case) immediately followed by url.
void removeHref(std::string& text, const std::string& url) {
  // Without this guard, an empty slot would match at any " href=", and that " href=" alone would
  // be erased.
  if (url.empty()) return;
  std::size_t pos = 0;
  while ((pos = findAsciiNoCase(text, kHrefPart, pos)) != std::string::npos) {
    if (text.compare(pos + kHrefPart.size(), url.size(), url) == 0) {
      text.erase(pos, kHrefPart.size() + url.size());
      return;
    }
    // Steps one position past a mismatch, so that a later " href=" is still tried.
    ++pos;
  }
}

}  // namespace

std::vector<std::string> offerTextLinkUrls(std::string_view text) {
  std::vector<std::string> urls;
  std::size_t pos = 0;
  while (true) {
    std::size_t open = findAsciiNoCase(text, kLinkOpen, pos);
    if (open == std::string_view::npos) break;
    std::size_t start = open + kLinkOpen.size();
    std::size_t close = text.find('>', start);
    if (close == std::string_view::npos) break;  // an unterminated item ends the text
    urls.emplace_back(text.substr(start, close - start));
    // The search resumes after the '>', so each item is read once. Example: "<a href=x>X</a> <A
    // HREF='y'>Y</a>" gives x and 'y'.
    pos = close + 1;
  }
  return urls;
}

void takeOfferLinkedText(OfferLinkedText& target, std::string_view itemText) {
  std::vector<std::string> urls = offerTextLinkUrls(itemText);
  // A slot filled by an earlier call is kept. In that case this item's first URL is dropped,
  // because link 2 takes only the item's second URL.
  if (urls.size() > 0 && target.link1.empty()) target.link1 = urls[0];
  if (urls.size() > 1 && target.link2.empty()) target.link2 = urls[1];
  std::string display(itemText);
  // Removal uses the slot values, which may come from an earlier item. A URL that does not occur
  // in this item leaves the text unchanged.
  removeHref(display, target.link1);
  removeHref(display, target.link2);
  target.text = std::move(display);
}

std::optional<std::string> openableOfferLink(std::string_view link) {
  std::string_view url = trimControlView(link);
  if (url.size() >= 2 && (url.front() == '"' || url.front() == '\'') && url.back() == url.front()) {
    url = trimControlView(url.substr(1, url.size() - 2));
  }
  bool web = (findAsciiNoCase(url, "http://") == 0 && url.size() > 7) ||
             (findAsciiNoCase(url, "https://") == 0 && url.size() > 8);
  if (web) {
    if (url.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) {
      return std::nullopt;
    }
    return std::string(url);
  }
  return std::nullopt;
}

}  // namespace kvr
