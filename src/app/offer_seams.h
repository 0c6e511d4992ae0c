// The offers' part of the installer run: the recommendation controller on the machine's services,
// the page flow's offer seams filled from it, and the loading window's fetch.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/installer_page_flow.h"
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
};

// Creates the controller for this product ("KVR", its version) in the run's language: the
// installer's language names ("Portuguese_BR") become the controller's ("Portuguese(PT-BR)").
std::unique_ptr<OfferRun> MakeOfferRun(const OfferRunParts& parts, InstallerRun& run,
                                       const std::string& productVersion);

// The page flow's offer seams: the answers, the welcome post, the next page (put on show by
// showPage, which may be empty in runs without a window), and the hand-over as the last step of
// finishing, from the destination folder of the run.
void FillOfferSeams(PageFlowSeams& seams, TProductRecommend& controller, InstallerRun& run,
                    Machine& machine, std::function<void(const OfferPage& page)> showPage);

// The loading window's work: the archive from updateServer (scheme and host, no trailing slash)
// with its limit of 8 seconds.
std::function<void()> OfferLoadingFetch(TProductRecommend& controller, std::string updateServer);

}  // namespace kvr
