#include "app/offer_seams.h"

#include "app/installer_run.h"
#include "i18n/language_names.h"
#include "install/product_constants.h"
#include "net/download/downloader_services.h"
#include "offers/offer_handover.h"
#include "platform/machine.h"

namespace kvr {

std::unique_ptr<OfferRun> MakeOfferRun(const OfferRunParts& parts, InstallerRun& run,
                                       const std::string& productVersion) {
  auto offers = std::make_unique<OfferRun>();
  offers->documents = std::make_unique<TInstallJSONHelper>(parts.pictures);
  DetectionContext detection{*parts.machine, parts.http, {}, {}};
  offers->catalog = std::make_unique<DocumentOfferCatalog>(*offers->documents, detection);

  ProductRecommendServices services;
  services.machine = parts.machine;
  services.loop = parts.loop;
  services.http = parts.http;
  services.stats = parts.stats;
  services.catalog = offers->catalog.get();
  EventLoop* loop = parts.loop;
  HttpContext* http = parts.http;
  services.makeDownloader = [loop, http] {
    return std::make_unique<TDownloader>(*loop, MachineDownloaderServices(*loop, *http));
  };
  services.endProcess = parts.endProcess;
  offers->controller = std::make_unique<TProductRecommend>(
      std::move(services), std::string(kProductCode), ProductSpelling(run.state().FLanguageName),
      productVersion);
  return offers;
}

void FillOfferSeams(PageFlowSeams& seams, TProductRecommend& controller, InstallerRun& run,
                    Machine& machine, std::function<void(const OfferPage& page)> showPage) {
  seams.hasWelcomeOffers = [&controller] { return controller.HasWelcomeOffers(); };
  seams.hasOfferPages = [&controller] { return controller.HasOfferPages(); };
  seams.postWelcomeStat = [&controller](bool terminateAfter) {
    controller.PostWelcomeStat(terminateAfter);
  };
  seams.showNextOfferPage = [&controller, showPage = std::move(showPage)] {
    const OfferPage* page = controller.NextOfferPage();
    if (!page) return false;
    if (showPage) showPage(*page);
    return true;
  };
  seams.handOverOffers = [&controller, &run, &machine] {
    HandOverOffers(machine, run.state().FInstallPath, std::string(kProductTag),
                   controller.GetOfferArgs(), controller.AcceptedSections());
  };
}

std::function<void()> OfferLoadingFetch(TProductRecommend& controller, std::string updateServer) {
  return [&controller, url = std::move(updateServer) + kOfferArchivePath] {
    controller.DownloadConfig(url, kOfferFetchSeconds);
  };
}

}  // namespace kvr
