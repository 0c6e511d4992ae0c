// The controller's catalog on the real parts: the offer documents of TInstallJSONHelper and the
// eligibility rules of IsNeedRecommend.
#pragma once

#include <functional>
#include <string>

#include "offers/detection_rules.h"
#include "offers/install_json_helper.h"
#include "offers/offer_selection.h"

namespace kvr {

// How the eligibility rules run without stopping the loop: on a worker, while the loop turns.
struct CatalogWaiting {
  // Runs work on a worker; false when none could be started. Absent: the rules run here.
  std::function<bool(std::function<void()>)> runInBackground;
  // One round of the wait (the loop's pending work, a short sleep). Required with the above.
  std::function<void()> waitRound;
};

class DocumentOfferCatalog final : public OfferCatalog {
 public:
  // detection.shownOffersFile empty: the machine's shown-offers record. The rules of a candidate
  // may fetch its rule file; with waiting they do so on a worker while the loop keeps turning.
  DocumentOfferCatalog(TInstallJSONHelper& documents, DetectionContext detection,
                       CatalogWaiting waiting = {});

  bool parseStyle(const std::string& packed) override;
  bool isNeedRecommend(const OfferCandidate& candidate) override;
  bool parseContent(const std::string& section, const std::string& packed) override;
  bool hasTexts(OfferPlace place, const std::string& section, const std::string& language) override;
  void selectionDone() override;

  TInstallJSONHelper& documents() { return documents_; }

 private:
  TInstallJSONHelper& documents_;
  DetectionContext detection_;
  CatalogWaiting waiting_;
};

}  // namespace kvr
