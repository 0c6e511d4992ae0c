/*
 * Puts TInstallJSONHelper and IsNeedRecommend behind the OfferCatalog interface used by offer
 * selection. The constructor fills in the machine's shown-offers path and a new RuleFileCache when
 * the context lacks them, so every candidate checked by one catalog shares one cache.
 * isNeedRecommend can run the rules on a worker while the caller's loop keeps turning. The other
 * methods hand their work to the documents.
 */
#include "offers/document_catalog.h"

#include <memory>
#include <mutex>

namespace kvr {

DocumentOfferCatalog::DocumentOfferCatalog(TInstallJSONHelper& documents,
                                           DetectionContext detection, CatalogWaiting waiting)
    : documents_(documents), detection_(std::move(detection)), waiting_(std::move(waiting)) {
  if (detection_.shownOffersFile.empty()) {
    detection_.shownOffersFile = shownOffersRecordPath(detection_.machine);
  }
  if (!detection_.ruleFiles) detection_.ruleFiles = std::make_shared<RuleFileCache>();
}

// Clears the load-failed flag first, so the result reflects only this document and not an earlier
// failure.
bool DocumentOfferCatalog::parseStyle(const std::string& packed) {
  documents_.ClearLoadFailed();
  return documents_.ParseStyle(packed) && !documents_.LoadFailed();
}

bool DocumentOfferCatalog::isNeedRecommend(const OfferCandidate& candidate) {
  // No version list is read here; appver is taken from the candidate on the next line instead.
  TRecBaseInfo info = readRecBaseInfo(candidate.config->ini().Document(), candidate.section,
                                      candidate.productCode, candidate.productVersion, nullptr);
  info.appver = candidate.appver;
  // The background path needs both callbacks; with either one missing, the rules run on the
  // calling thread.
  if (!waiting_.runInBackground || !waiting_.waitRound) return IsNeedRecommend(info, detection_);

  // The worker keeps its own copies; the wait ends with it (each of its requests is bounded).
  struct Outcome {
    std::mutex mutex;
    bool done = false;
    bool eligible = false;
  };
  // Held by shared_ptr so the outcome lives until both the worker and this call are done with it.
  auto outcome = std::make_shared<Outcome>();
  const bool started = waiting_.runInBackground([info, detection = detection_, outcome] {
    const bool eligible = IsNeedRecommend(info, detection);
    std::lock_guard lock(outcome->mutex);
    outcome->eligible = eligible;
    outcome->done = true;
  });
  // When no worker can be started, the rules run here, synchronously.
  if (!started) return IsNeedRecommend(info, detection_);
  // Read under the mutex because the worker writes done. Each turn of the loop runs waitRound once
  // before checking again; the wait has no timeout of its own and ends only when the worker sets
  // done.
  const auto done = [&outcome] {
    std::lock_guard lock(outcome->mutex);
    return outcome->done;
  };
  while (!done()) waiting_.waitRound();
  std::lock_guard lock(outcome->mutex);
  return outcome->eligible;
}

bool DocumentOfferCatalog::parseContent(const std::string&, const std::string& packed) {
  return documents_.ParseContent(packed);
}

// An entry that is found but fails IsValid counts as absent. An unknown place gives false.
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
