/*
 * Builds the offer run and wires it into the page flow. MakeOfferRun creates the documents, a
 * catalog that reads them and a controller that selects from that catalog, so OfferRun keeps all
 * three alive together. FillOfferSeams and OfferLoadingFetch capture the unique_ptr by reference
 * and look up the controller on every call. They therefore work before the start-up creates the
 * run and do nothing while it is null. The unique_ptr they are given must outlive the seams and
 * the fetch.
 */
#include "app/offer_seams.h"

#include <chrono>
#include <thread>

#include "app/installer_run.h"
#include "install/product_constants.h"
#include "net/download/downloader_services.h"
#include "net/http/http_context.h"
#include "offers/offer_handover.h"
#include "platform/machine.h"

namespace kvr {

std::unique_ptr<OfferRun> MakeOfferRun(const OfferRunParts& parts,
                                       const RecommendationSetup& setup) {
  auto offers = std::make_unique<OfferRun>();
  offers->documents = std::make_unique<TInstallJSONHelper>(parts.pictures);
  // parts.machine is dereferenced here, so it must not be null.
  DetectionContext detection{*parts.machine, parts.http, {}, {}};
  CatalogWaiting waiting;
  // Without an HTTP context the waiting stays default-constructed, so the catalog gets no
  // background runner and no wait round.
  if (HttpContext* http = parts.http) {
    waiting.runInBackground = [http](std::function<void()> work) {
      return http->runInBackground(std::move(work));
    };
    // Each wait round handles the loop's pending events and then sleeps 10 ms before the next
    // check; this needs a non-null loop whenever http is set.
    waiting.waitRound = [loop = parts.loop] {
      loop->processPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
  }
  offers->catalog =
      std::make_unique<DocumentOfferCatalog>(*offers->documents, detection, std::move(waiting));

  ProductRecommendServices services;
  services.machine = parts.machine;
  services.loop = parts.loop;
  services.http = parts.http;
  services.stats = parts.stats;
  services.catalog = offers->catalog.get();
  EventLoop* loop = parts.loop;
  HttpContext* http = parts.http;
  // The loop and HTTP pointers are captured by value, so each downloader the controller asks for
  // is made fresh on the same loop and HTTP context.
  services.makeDownloader = [loop, http] {
    return std::make_unique<TDownloader>(*loop, MachineDownloaderServices(*loop, *http));
  };
  services.endProcess = parts.endProcess;
  services.onLateOffers = parts.onLateOffers;
  offers->controller = std::make_unique<TProductRecommend>(
      std::move(services), setup.productCode, setup.languageDisplayName, setup.installerVersion);
  return offers;
}

void FillOfferSeams(PageFlowSeams& seams, const std::unique_ptr<OfferRun>& offers,
                    InstallerRun& run, Machine& machine,
                    std::function<void(const OfferPage& page)> showPage) {
  // Re-reads offers on each call, so every seam below answers false or does nothing while no
  // controller exists.
  const auto controller = [&offers]() -> TProductRecommend* {
    return offers ? offers->controller.get() : nullptr;
  };
  seams.hasWelcomeOffers = [controller] {
    TProductRecommend* c = controller();
    return c && c->HasWelcomeOffers();
  };
  seams.hasOfferPages = [controller] {
    TProductRecommend* c = controller();
    return c && c->HasOfferPages();
  };
  // "Install Now" (and a confirmed cancel on the Main page) posts the welcome statistic: from
  // then on no late offers are taken.
  seams.postWelcomeStat = [controller](bool terminateAfter) {
    TProductRecommend* c = controller();
    if (!c) return;
    // Late offers are stopped before the statistic goes out, because a post with terminateAfter
    // set may end the process.
    c->StopLateOffers();
    c->PostWelcomeStat(terminateAfter);
  };
  seams.postInstallingStat = [controller](bool terminateAfter) {
    if (TProductRecommend* c = controller()) c->PostInstallingStat(terminateAfter);
  };
  seams.showNextOfferPage = [controller, showPage = std::move(showPage)] {
    TProductRecommend* c = controller();
    const OfferPage* page = c ? c->NextOfferPage() : nullptr;
    // False tells the flow that no further offer page exists. With an empty showPage (no window),
    // a page still counts as shown.
    if (!page) return false;
    if (showPage) showPage(*page);
    return true;
  };
  seams.languageChanged = [controller](const std::string& productSpelling) {
    if (TProductRecommend* c = controller()) c->SetLanguage(productSpelling);
  };
  seams.handOverOffers = [controller, &run, &machine] {
    TProductRecommend* c = controller();
    if (!c) return;
    // The destination is read from the run state when the hand-over happens, so a folder changed
    // after the seams were filled is the one used.
    HandOverOffers(machine, run.state().FInstallPath, std::string(kProductTag), c->GetOfferArgs(),
                   c->AcceptedSections());
  };
}

std::function<void()> OfferLoadingFetch(const std::unique_ptr<OfferRun>& offers,
                                        std::string updateServer) {
  // The address is composed once, when the fetch is made; the controller is looked up only when
  // the fetch runs.
  return [&offers, url = std::move(updateServer) + kOfferArchivePath] {
    if (offers && offers->controller) offers->controller->DownloadConfig(url, kOfferFetchSeconds);
  };
}

}  // namespace kvr
