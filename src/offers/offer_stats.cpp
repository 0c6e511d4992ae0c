/*
 * Builds the statistics query for the offers on screen. The shown sections form a key that is
 * sorted without regard to case. Picked and installed offers add _pick and _inst flags under that
 * key, after the welcome or page prefix. The query also carries the Inst_section of each installed
 * offer, so the caller can collect accepted sections.
 */
#include "offers/offer_stats.h"

#include <algorithm>

#include "base/text.h"
#include "offers/offer_config.h"
#include "offers/offer_list.h"

namespace kvr {

std::string OfferSectionKey(std::string_view list) {
  std::vector<std::string> items = splitOfferList(list);
  // stable_sort keeps names that differ only in case in their list order: "b;B;" gives "bB", while
  // "B;b;" gives "Bb".
  std::stable_sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
    return toLower(a) < toLower(b);
  });
  std::string key;
  for (const std::string& item : items) key += item;
  return key;
}

std::string OfferLanguageCode(std::string_view languageName) {
  // Names are compared without regard to case. Any name not in the table, empty included, falls
  // back to en.
  static constexpr std::pair<std::string_view, std::string_view> kCodes[] = {
      {"German", "de"},
      {"French", "fr"},
      {"Spanish", "es"},
      {"Italian", "it"},
      {"Portuguese(PT-BR)", "pt"},
      {"Polish", "pl"},
      {"Dutch", "nl"},
      {"Russian", "ru"},
      {"Japanese", "jp"},
      {"Arabic", "ar"}};
  for (const auto& [name, code] : kCodes) {
    if (equalsIgnoreCase(name, languageName)) return std::string(code);
  }
  return "en";
}

std::string OfferQueryPrefix(std::string_view appTag, std::string_view productCode,
                             std::string_view productVersion) {
  const std::string version = trimControl(productVersion);
  // The major part is everything before the first dot, or the whole version when there is no dot.
  // Example: tag "w", product "ABC" and version "5.2.1" give "app=w_abc5".
  const std::string major = version.substr(0, version.find('.'));
  return "app=" + std::string(appTag) + "_" + toLower(productCode) + major;
}

OfferQuery BuildOfferQuery(std::string_view prefix, std::string_view languageName,
                           const std::vector<const OfferRecord*>& offers, bool pairForms,
                           bool terminateAfter) {
  OfferQuery query;
  std::string picked;
  std::string installed;
  // Null offers are skipped. A pick counts whatever terminateAfter is, while an install counts
  // only when terminateAfter is false.
  for (const OfferRecord* offer : offers) {
    if (!offer) continue;
    query.shown += offer->section + ";";
    if (offer->picked) picked += offer->section + ";";
    if (offer->install && !terminateAfter) {
      installed += offer->section + ";";
      if (!offer->installSection.empty()) query.acceptedSections.push_back(offer->installSection);
    }
  }
  const std::string shownKey = OfferSectionKey(query.shown);
  // Example: shown "B;A;", picked "A;", pairForms true and language German give prefix +
  // "&lan=de&AB_show=1&AB_pick_A=1".
  query.text =
      std::string(prefix) + "&lan=" + OfferLanguageCode(languageName) + "&" + shownKey + "_show=1";
  if (!picked.empty()) {
    query.text +=
        "&" + shownKey + (pairForms ? "_pick_" + OfferSectionKey(picked) : "_pick") + "=1";
  }
  if (!installed.empty()) {
    query.text +=
        "&" + shownKey + (pairForms ? "_inst_" + OfferSectionKey(installed) : "_inst") + "=1";
  }
  return query;
}

}  // namespace kvr
