// Fuzzes the links of offer texts: every text is split into its link URLs in one pass, the
// display text never grows, and a link reported as openable is a web address.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "offers/offer_text_links.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> urls = kvr::offerTextLinkUrls(text);
  std::size_t total = 0;
  for (const std::string& url : urls) total += url.size() + 9;  // "<a href=" and ">"
  if (total > text.size()) std::abort();

  kvr::OfferLinkedText linked;
  kvr::takeOfferLinkedText(linked, text);
  kvr::takeOfferLinkedText(linked, text);
  if (linked.text.size() > text.size()) std::abort();
  for (const std::string& link : {linked.link1, linked.link2, text}) {
    if (std::optional<std::string> open = kvr::openableOfferLink(link)) {
      std::string lower = kvr::toLower(open->substr(0, 8));
      if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) std::abort();
    }
  }
  return 0;
}
