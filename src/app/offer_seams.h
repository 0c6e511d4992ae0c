// The offers' part of the installer run: the recommendation controller on the machine's services,
// the page flow's offer seams filled from it, and the loading window's fetch.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/installer_page_flow.h"
#include "app/installer_startup.h"
#include "base/event_loop.h"
#include "offers/document_catalog.h"
#include "offers/install_json_helper.h"
#include "offers/product_recommend.h"

namespace kvr {

class HttpContext;
class InstallerRun;
class Machine;
class StatsClient;

// The controller with the documents and the catalog it selects from, on a real machine.
struct OfferRun {
  std::unique_ptr<TInstallJSONHelper> documents;
  std::unique_ptr<DocumentOfferCatalog> catalog;
  std::unique_ptr<TProductRecommend> controller;
};

struct OfferRunParts {
  Machine* machine = nullptr;
  EventLoop* loop = nullptr;
  HttpContext* http = nullptr;
  StatsClient* stats = nullptr;
  // Ends the process after a post that asked for it (the run's endProcess).
  std::function<void()> endProcess;
  // The pictures of the offers; null: none are fetched.
  OfferPictureSource* pictures = nullptr;
  // An archive that arrived after the loading window's wait brought offers (on the loop).
  std::function<void()> onLateOffers;
};

// Creates the controller as the start-up asks (its createRecommendation seam): product code,
// the language in the controller's spelling ("Portuguese(PT-BR)"), the installer's version.
std::unique_ptr<OfferRun> MakeOfferRun(const OfferRunParts& parts,
                                       const RecommendationSetup& setup);

// The page flow's offer seams over the controller that offers holds once the start-up made it
// (none yet, or none at all: no offers, nothing posted, nothing handed over): the answers, the
// two posts, the next page (put on show by showPage, which may be empty in runs without a
// window), the language change, and the hand-over as the last step of finishing, from the run's
// destination folder.
void FillOfferSeams(PageFlowSeams& seams, const std::unique_ptr<OfferRun>& offers,
                    InstallerRun& run, Machine& machine,
                    std::function<void(const OfferPage& page)> showPage);

// The loading window's work: the archive from updateServer (scheme and host, no trailing slash)
// with its limit of 8 seconds; nothing without a controller.
std::function<void()> OfferLoadingFetch(const std::unique_ptr<OfferRun>& offers,
                                        std::string updateServer);

}  // namespace kvr
