// The statistics queries of the welcome panel and the offer pages: what was shown, picked and
// installed, keyed by the sorted section names of the offers on screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "offers/offer_selection.h"

namespace kvr {

// The items of a ";" list sorted without regard to case and joined without separators:
// "Beta;alpha;" gives "alphaBeta".
std::string OfferSectionKey(std::string_view list);

// The query's language code for a language name ("German" de, "Portuguese(PT-BR)" pt ...; any
// other name en).
std::string OfferLanguageCode(std::string_view languageName);

// "app=" + tag + "_" + lower-case product code + the major part of the product version.
std::string OfferQueryPrefix(std::string_view appTag, std::string_view productCode,
                             std::string_view productVersion);

// What one post says, and the offers it accepts.
struct OfferQuery {
  std::string text;
  std::string shown;                          // "A;B;"
  std::vector<std::string> acceptedSections;  // Inst_section of each accepted offer, in order
};

// The query of the offers on screen (welcome offers, or one page's offers left first). An offer
// counts as installed, and its Inst_section as accepted, only when the post does not end the
// process (terminateAfter false) and the offer names an Inst_section. pairForms: the forms of
// two offers on screen ("_pick_" + key of the picked ones), else those of one.
OfferQuery BuildOfferQuery(std::string_view prefix, std::string_view languageName,
                           const std::vector<const OfferRecord*>& offers, bool pairForms,
                           bool terminateAfter);

}  // namespace kvr
