#include "offers/document_catalog.h"

namespace kvr {

DocumentOfferCatalog::DocumentOfferCatalog(TInstallJSONHelper& documents,
                                           DetectionContext detection)
    : documents_(documents), detection_(std::move(detection)) {
  if (detection_.shownOffersFile.empty()) {
    detection_.shownOffersFile = shownOffersRecordPath(detection_.machine);
  }
}

bool DocumentOfferCatalog::parseStyle(const std::string& packed) {
  documents_.ClearLoadFailed();
  return documents_.ParseStyle(packed) && !documents_.LoadFailed();
}

bool DocumentOfferCatalog::isNeedRecommend(const OfferCandidate& candidate) {
  TRecBaseInfo info = readRecBaseInfo(candidate.config->ini().Document(), candidate.section,
                                      candidate.productCode, candidate.productVersion, nullptr);
  info.appver = candidate.appver;
  return IsNeedRecommend(info, detection_);
}

bool DocumentOfferCatalog::parseContent(const std::string&, const std::string& packed) {
  return documents_.ParseContent(packed);
}

bool DocumentOfferCatalog::hasTexts(OfferPlace place, const std::string& section,
                                    const std::string& language) {
  switch (place) {
    case OfferPlace::kWelcome: {
      const TWelcomeLan* texts = documents_.FindWelcomeLan(section, language);
      return texts && texts->IsValid();
    }
    case OfferPlace::kCombo: {
      const TComboLan* texts = documents_.FindComboLan(section, language);
      return texts && texts->IsValid();
    }
    case OfferPlace::kSingle: {
      const TSingleLan* texts = documents_.FindSingleLan(section, language);
      return texts && texts->IsValid();
    }
  }
  return false;
}

void DocumentOfferCatalog::selectionDone() {
  documents_.SwitchToBackground();
}

}  // namespace kvr
