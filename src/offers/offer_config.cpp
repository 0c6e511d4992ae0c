/*
 * Answers each setting of the offer configuration from one ini document, with a fixed default
 * where a key is absent. load must run before any getter. It clears the document before its size
 * checks, so a refused or empty text leaves every getter on its default. The two order lists are
 * split by splitOfferList and cut to kMaxOrderItems. The generic text, integer and flag getters
 * serve the sections of the single offers.
 */
#include "offers/offer_config.h"

#include "base/text.h"
#include "offers/offer_list.h"

namespace kvr {
namespace {

constexpr std::string_view kOrder = "Order";
constexpr std::string_view kDownload = "Download";
constexpr std::string_view kStat = "Stat";

}  // namespace

// Linear search with letter case ignored; an empty list never holds an item.
bool orderListHas(const std::vector<std::string>& list, std::string_view item) {
  for (const std::string& entry : list) {
    if (equalsIgnoreCase(entry, item)) return true;
  }
  return false;
}

bool OfferConfig::load(std::string_view bytes, unsigned ansiCodePage) {
  // Clearing comes before the checks so that a refused text cannot leave an earlier configuration
  // readable.
  ini_.Clear();
  if (bytes.empty() || bytes.size() > kMaxOfferConfigBytes) return false;
  // The document is rebuilt on each load, so the code page given to this call is the one that
  // applies.
  ini_ = TExtIniFile(ansiCodePage);
  ini_.LoadFromBytes(bytes);
  // A text that yields no entries counts as a failed load, even though it was within the size
  // limit.
  return !empty();
}

namespace {
std::vector<std::string> capped(std::vector<std::string> list) {
  // Example: a list of 300 names keeps the first 256 in their order; shorter lists pass unchanged.
  if (list.size() > kMaxOrderItems) list.resize(kMaxOrderItems);
  return list;
}
}  // namespace

std::vector<std::string> OfferConfig::welcomeOrder() const {
  return capped(splitOfferList(ini_.ReadString(kOrder, "W_order", "")));
}

std::vector<std::string> OfferConfig::pageOrder() const {
  return capped(splitOfferList(ini_.ReadString(kOrder, "Aw_order", "")));
}

bool OfferConfig::showNext() const {
  return ini_.ReadBool(kOrder, "Shw_next", false);
}

int OfferConfig::showNextDeep() const {
  return ini_.ReadInteger(kOrder, "Shw_next_deep", 2);
}

std::string OfferConfig::styleDocument() const {
  return ini_.ReadString(kOrder, "Shw_Style", "");
}

std::string OfferConfig::installUrl() const {
  return ini_.ReadString(kDownload, "Inst_url", "");
}

std::string OfferConfig::statUrl(const std::string& defaultUrl) const {
  return ini_.ReadString(kStat, "Stat_url", defaultUrl);
}

std::string OfferConfig::statNewUrl() const {
  return ini_.ReadString(kStat, "Stat_New_url", "");
}

std::string OfferConfig::statAppWelcome() const {
  return ini_.ReadString(kStat, "Stat_app_w", "ins_w");
}

std::string OfferConfig::statAppPage() const {
  return ini_.ReadString(kStat, "Stat_app_aw", "ins_aw");
}

bool OfferConfig::hasSection(std::string_view section) const {
  return !section.empty() && ini_.SectionExists(section);
}

std::string OfferConfig::text(std::string_view section, std::string_view key,
                              std::string_view defaultValue) const {
  return ini_.ReadString(section, key, defaultValue);
}

int OfferConfig::integer(std::string_view section, std::string_view key, int defaultValue) const {
  return ini_.ReadInteger(section, key, defaultValue);
}

bool OfferConfig::flag(std::string_view section, std::string_view key, bool defaultValue) const {
  return ini_.ReadBool(section, key, defaultValue);
}

}  // namespace kvr
