// The controller's catalog on the real parts: the offer documents of TInstallJSONHelper and the
// eligibility rules of IsNeedRecommend.
#pragma once

#include <string>

#include "offers/detection_rules.h"
#include "offers/install_json_helper.h"
#include "offers/offer_selection.h"

namespace kvr {

class DocumentOfferCatalog final : public OfferCatalog {
 public:
  // detection.shownOffersFile empty: the machine's shown-offers record.
  DocumentOfferCatalog(TInstallJSONHelper& documents, DetectionContext detection);

  bool parseStyle(const std::string& packed) override;
  bool isNeedRecommend(const OfferCandidate& candidate) override;
  bool parseContent(const std::string& section, const std::string& packed) override;
  bool hasTexts(OfferPlace place, const std::string& section, const std::string& language) override;
  void selectionDone() override;

  TInstallJSONHelper& documents() { return documents_; }

 private:
  TInstallJSONHelper& documents_;
  DetectionContext detection_;
};

}  // namespace kvr
