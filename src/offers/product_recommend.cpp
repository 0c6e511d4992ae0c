/*
 * Drives the offers of one install run. DownloadConfig fetches the offer archive, which may also
 * arrive after the wait. LoadConfig reads the configuration, the style document and the version
 * list, then runs the selection once. NextOfferPage walks the pages and records each offer drawn.
 * The statistics posts build a query from the welcome offers or the current page, collect accepted
 * Inst_sections, and complete on the event loop, where OfferPostCompleted may end the process.
 * StopLateOffers sets lateClosed_, which the late-arrival callback checks, so offers arriving
 * after "Install Now" are dropped.
 */
#include "offers/product_recommend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "base/text.h"
#include "net/hosts/antiban.h"
#include "net/hosts/backup_hosts.h"
#include "net/http/builtin_hosts.h"
#include "net/http/http_context.h"
#include "net/http/http_request.h"
#include "offers/offer_handover.h"
#include "offers/offer_stats.h"
#include "platform/debug_trace.h"
#include "platform/machine.h"
#include "stats/stats_client.h"

namespace kvr {
namespace {

// When the product code is in this list, makerProduct_ is set. That switches the backup host list
// object, routes page posts through the anti-ban post, and is passed on to fetching and to the
// stats client.
constexpr const char* kMakerProductCodes = "Kelvra;KVR;QDX;WQZ;ZNF;HMV;JOC";
// Read only when the file exists. Its [Main] keys replace the archive address and the version list
// address.
constexpr const char* kTestOverrideFile = "C:\\TestUpdate.ini";
constexpr const char* kStatListKey = "stats";
constexpr const char* kDefaultStatPath = "/multi_app.php?action=insert";

// The local time as a day count since 1899-12-30, as the temporary names carry it.
std::string dayCountText(std::chrono::system_clock::time_point now) {
  constexpr double kSecondsPerDay = 86400.0;
  constexpr double kDaysTo1970 = 25569.0;
  const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
  char text[64];
  // Example: a time one day after the Unix epoch gives 25569 + 1, printed as "25570". %.10g keeps
  // at most ten significant digits of the fraction of the day.
  std::snprintf(text, sizeof text, "%.10g", kDaysTo1970 + seconds / kSecondsPerDay);
  return text;
}

// Copies the shared services into the fetcher's own set. Backup hosts and background work are
// wired only when an HTTP context exists, and their lambdas capture the raw context pointer.
OfferFetchServices fetchServices(const ProductRecommendServices& services) {
  OfferFetchServices fetch;
  fetch.loop = services.loop;
  fetch.machine = services.machine;
  fetch.makeDownloader = services.makeDownloader;
  fetch.clock = services.clock;
  fetch.waitRound = services.waitRound;
  if (HttpContext* http = services.http) {
    fetch.backupHosts = [http] { return backupHostsOf(*http).GetBakBaseUrlList(1, "", false); };
    fetch.runInBackground = [http](std::function<void()> work) {
      return http->runInBackground(std::move(work));
    };
  }
  return fetch;
}

}  // namespace

TProductRecommend::TProductRecommend(ProductRecommendServices services, std::string productCode,
                                     std::string languageName, std::string productVersion)
    : services_(std::move(services)),
      productCode_(std::move(productCode)),
      languageName_(std::move(languageName)),
      productVersion_(trimControl(productVersion)),
      makerProduct_(orderListHas(splitOfferList(kMakerProductCodes), productCode_)),
      fetch_(fetchServices(services_)),
      shown_(*services_.machine, productCode_) {
  // The maker's products read their backup hosts from the product's own list object.
  if (makerProduct_ && services_.http) {
    backupHostsOf(*services_.http).SetListObject(builtin_hosts::kBakListProductObject);
  }
}

TProductRecommend::~TProductRecommend() = default;

// Returns empty unless the test file exists as a regular file; a filesystem error counts as
// absent. Values are read with the machine's ANSI code page.
std::string TProductRecommend::testOverride(const std::string& key) const {
  const std::filesystem::path file = services_.machine->hostPath(kTestOverrideFile);
  std::error_code error;
  if (file.empty() || !std::filesystem::is_regular_file(file, error)) return {};
  return TIniFile(file, static_cast<unsigned>(services_.machine->ansiCodePage()))
      .ReadString("Main", key, "");
}

// Example: the temp folder + "Installerupt25570.5" + ".zlb". An injected clock replaces the system
// clock.
std::string TProductRecommend::temporaryName(const std::string& extension) const {
  const Clock& clock = services_.clock ? *services_.clock : systemClock();
  return services_.machine->tempFolder() + "Installerupt" + dayCountText(clock.systemNow()) +
         extension;
}

bool TProductRecommend::DownloadConfig(const std::string& url, int timeoutSeconds) {
  // Lets GetOfferArgs report a backup host only after a fetch has begun.
  fetchStarted_ = true;
  std::string source = url;
  if (std::string override = testOverride("Installerupt"); !override.empty()) {
    source = std::move(override);
  }
  archivePath_ = temporaryName(".zlb");
  // An archive that comes after the wait still brings its offers, until "Install Now" closes the
  // door (StopLateOffers).
  const bool arrived =
      fetch_.fetch(source, archivePath_, std::chrono::seconds(std::max(0, timeoutSeconds)),
                   makerProduct_, [this] {
                     debugTrace("offer archive arrived after the wait");
                     // After StopLateOffers, an archive that arrives late is only deleted.
                     if (lateClosed_) return removeArchive();
                     const bool loaded = loadArchive();
                     // "Install Now" may come while the selection turns the loop: then
                     // nothing is offered.
                     if (lateClosed_) {
                       selection_ = {};
                       return;
                     }
                     // onLateOffers is called only when the load succeeded and "Install Now" has
                     // not closed the door.
                     if (loaded && services_.onLateOffers) services_.onLateOffers();
                   });
  if (arrived) return loadArchive();
  // A fetch that goes on late keeps its target file for the callback. Otherwise the file is
  // removed now.
  if (!fetch_.goingOnLate()) removeArchive();
  return false;
}

void TProductRecommend::StopLateOffers() {
  lateClosed_ = true;
  // With no fetch going on late there is nothing to abandon, and the flag alone guards the
  // callback.
  if (!fetch_.goingOnLate()) return;
  debugTrace("offer archive given up: the offers are closed");
  fetch_.abandon();
  removeArchive();
}

bool TProductRecommend::loadArchive() {
  // The archive file is deleted whether or not it loaded.
  const bool loaded = LoadConfig(services_.machine->hostPath(archivePath_));
  removeArchive();
  return loaded;
}

void TProductRecommend::removeArchive() {
  // An empty path means DownloadConfig never named an archive, so there is nothing to delete.
  if (archivePath_.empty()) return;
  std::error_code error;
  std::filesystem::remove(services_.machine->hostPath(archivePath_), error);
}

bool TProductRecommend::LoadConfig(const std::filesystem::path& archive) {
  // Offers are selected once; a second load would change what is already on screen.
  if (!config_.empty()) return false;
  std::optional<std::string> text = ExtractOfferConfig(archive);
  // Not an archive: the file may be the plain configuration text.
  if (!text) text = readFileLimited(archive, kMaxOfferConfigBytes);
  const unsigned codePage = static_cast<unsigned>(services_.machine->ansiCodePage());
  if (!text || !config_.load(*text, codePage)) return false;

  instUrl_ = config_.installUrl();
  // When the services give no stats URL, the default passed to config_.statUrl is the built-in
  // stats server plus the default path.
  statUrl_ = config_.statUrl(services_.statUrl.empty()
                                 ? std::string(builtin_hosts::kStatsServer) + kDefaultStatPath
                                 : services_.statUrl);
  statNewUrl_ = config_.statNewUrl();
  welcomePrefix_ = OfferQueryPrefix(config_.statAppWelcome(), productCode_, productVersion_);
  pagePrefix_ = OfferQueryPrefix(config_.statAppPage(), productCode_, productVersion_);

  OfferCatalog& catalog = *services_.catalog;
  // A style document that fails to parse ends the load before any selection, so no offers are
  // made, although the URLs set above stay.
  if (!catalog.parseStyle(config_.styleDocument())) {
    debugTrace("offer style document unreadable: no offers");
    return false;
  }
  // Fetched before selecting, because eligibility reads each section's published version from this
  // list.
  fetchVersionList();

  OfferSelectionContext context;
  context.language = languageName_;
  context.productCode = productCode_;
  context.productVersion = productVersion_;
  context.versionList = &versionList_;
  selection_ = SelectOffers(config_, catalog, context);
  catalog.selectionDone();
  return true;
}

void TProductRecommend::fetchVersionList() {
  // Cleared first, so a skipped or failed fetch leaves an empty list and empty appver values.
  versionList_.Clear();
  HttpContext* http = services_.http;
  if (!http) return;
  std::string url = testOverride("appverupt");
  if (url.empty()) url = services_.versionListUrl;
  // The URL comes from the test file first, then the service setting, then the built-in update
  // server.
  if (url.empty()) url = std::string(builtin_hosts::kUpdateServer) + kVersionListPath;

  // On a worker, so that the loop keeps turning; given up (and its reply dropped) at the limit.
  struct Result {
    std::mutex mutex;
    bool done = false;
    std::string body;
  };
  // Shared, so the worker can finish after this method has returned. A reply that comes after the
  // deadline lands in the shared result and is not read.
  auto result = std::make_shared<Result>();
  const auto timeout = services_.versionListTimeout;
  const bool started = http->runInBackground([http, url, timeout, result] {
    std::string body;
    if (!HttpGetStream(*http, url, body, timeout)) body.clear();
    std::lock_guard lock(result->mutex);
    result->body = std::move(body);
    result->done = true;
  });
  // If the worker could not start, the version list stays empty.
  if (!started) return;

  const Clock& clock = services_.clock ? *services_.clock : systemClock();
  const auto deadline = clock.steadyNow() + timeout;
  EventLoop& loop = *services_.loop;
  const auto finished = [&result] {
    std::lock_guard lock(result->mutex);
    return result->done;
  };
  // Keeps the loop turning while waiting, with either the injected waitRound or pending events
  // plus a 10 ms sleep, until the reply is in or the deadline passes.
  while (!finished() && clock.steadyNow() < deadline) {
    if (services_.waitRound) {
      services_.waitRound();
    } else {
      loop.processPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::lock_guard lock(result->mutex);
  // A failed GET stored an empty body, so an empty list is loaded.
  if (result->done) versionList_.LoadFromBytes(result->body);
}

void TProductRecommend::SetLanguage(const std::string& languageName) {
  languageName_ = languageName;
  OfferCatalog& catalog = *services_.catalog;
  for (const auto& offer : selection_.welcome) {
    offer->hasTexts = catalog.hasTexts(OfferPlace::kWelcome, offer->section, languageName_);
  }
  for (const auto& offer : selection_.entries) {
    // Single entries whose Shw_type is not 1 keep hasTexts as placeAlone set it: false for type 0,
    // so NextOfferPage passes them over.
    if (offer->place == OfferPlace::kSingle && offer->showType != 1) continue;
    offer->hasTexts = catalog.hasTexts(offer->place, offer->section, languageName_);
  }
}

const OfferPage* TProductRecommend::NextOfferPage() {
  const int count = static_cast<int>(selection_.pages.size());
  // Each call advances currentPage_ before looking, so repeated calls return later pages. Once
  // currentPage_ reaches count, it stays there and every call returns null.
  while (currentPage_ < count) {
    ++currentPage_;
    if (currentPage_ >= count) break;
    const OfferPage& page = selection_.pages[static_cast<std::size_t>(currentPage_)];
    // A page without texts cannot be drawn: it is passed over unseen, so it is neither recorded
    // as shown (that would hide the offer from later runs) nor counted in the statistics.
    const std::vector<OfferRecord*> offers = page.offers();
    if (std::any_of(offers.begin(), offers.end(),
                    [](const OfferRecord* o) { return !o->hasTexts; })) {
      debugTrace("offer page " + std::to_string(page.index) + " has no texts: passed over");
      continue;
    }
    // Each offer on a drawn page is recorded as shown, with its Version.
    for (const OfferRecord* offer : offers) RecordShown(offer->version, offer->section);
    return &page;
  }
  return nullptr;
}

const OfferPage* TProductRecommend::OfferPageAt(int index) const {
  if (index < 0 || index >= static_cast<int>(selection_.pages.size())) return nullptr;
  return &selection_.pages[static_cast<std::size_t>(index)];
}

std::vector<OfferRecord*> TProductRecommend::WelcomeOffers() const {
  std::vector<OfferRecord*> offers;
  for (const auto& offer : selection_.welcome) offers.push_back(offer.get());
  return offers;
}

void TProductRecommend::RecordShown(const std::string& version, const std::string& section) {
  shown_.record(version, section);
}

void TProductRecommend::PostWelcomeStat(bool terminateAfter) {
  if (selection_.welcome.empty()) return;
  std::vector<const OfferRecord*> offers;
  for (const auto& offer : selection_.welcome) offers.push_back(offer.get());
  // With two welcome offers, the query uses the paired forms, which key the picked and installed
  // sets as well.
  post(true, offers, offers.size() == 2, terminateAfter);
}

void TProductRecommend::PostInstallingStat(bool terminateAfter) {
  // Posts for the page NextOfferPage last returned. After the walk has ended, the index is out of
  // range and nothing is posted.
  const OfferPage* page = OfferPageAt(currentPage_);
  if (!page) return;
  std::vector<const OfferRecord*> offers;
  for (const OfferRecord* offer : page->offers()) offers.push_back(offer);
  post(false, offers, page->twoOffers, terminateAfter);
}

void TProductRecommend::post(bool welcome, const std::vector<const OfferRecord*>& offers,
                             bool pairForms, bool terminateAfter) {
  OfferQuery query = BuildOfferQuery(welcome ? welcomePrefix_ : pagePrefix_, languageName_, offers,
                                     pairForms, terminateAfter);
  // Accepted sections and the shown history accumulate over every post of the run.
  accepted_.insert(accepted_.end(), query.acceptedSections.begin(), query.acceptedSections.end());
  shownHistory_ += query.shown;

  OfferPostDone done;
  done.welcome = welcome;
  done.terminateAfter = terminateAfter;
  done.query = query.text;
  debugTrace(std::string(welcome ? "PostWelcomeStat " : "PostInstallingStat ") + query.text);

  // Each post carries its own record and flag to its one completion, which runs on the loop
  // (even when the controller is gone by then: a cancel still ends the process).
  EventLoop* loop = services_.loop;
  // The completion captures copies of endProcess and onPostDone rather than this, so it can still
  // run after the controller is gone.
  auto complete = [loop, endProcess = services_.endProcess,
                   onDone = services_.onPostDone](OfferPostDone finished) {
    loop->post([endProcess, onDone, finished = std::move(finished)] {
      OfferPostCompleted(finished, onDone, endProcess);
    });
  };

  // When a new stats URL is configured, the post goes through the stats client. If there is no
  // client, the post completes at once with kStatsNoToken.
  if (!statNewUrl_.empty()) {
    if (!services_.stats) {
      done.result = kStatsNoToken;
      complete(std::move(done));
      return;
    }
    // The handler is installed before PostStats, so it is in place for this post's completion.
    services_.stats->SetCompletionHandler([complete, done](const StatsPostDone& stats) mutable {
      done.result = stats.result;
      complete(std::move(done));
    });
    std::string result;
    services_.stats->PostStats(query.text, statNewUrl_, false, result, makerProduct_);
    return;
  }

  HttpContext* http = services_.http;
  const bool maker = makerProduct_;
  const std::string url = statUrl_;
  // A post the process waits for to end is bounded as a whole, backup hosts included.
  const auto budget =
      terminateAfter ? services_.terminatingPostBudget : std::chrono::milliseconds::zero();
  auto work = [http, maker, url, body = query.text, complete, done, budget]() mutable {
    if (maker) {
      const bool ok = budget > std::chrono::milliseconds::zero()
                          ? AntiBanHttpPostStreamWithin(*http, url, body, kStatListKey, budget)
                          : AntiBanHttpPostStream(*http, url, body, kStatListKey, true);
      // The maker path reports only "true" or "false", while the other path reports the server's
      // reply on success.
      done.result = ok ? "true" : "false";
    } else {
      std::string reply;
      const auto timeout = budget > std::chrono::milliseconds::zero()
                               ? std::min(budget, http->settings().requestTimeout)
                               : http->settings().requestTimeout;
      const bool ok = HttpPostStream(*http, url, body, reply, timeout);
      done.result = ok ? reply : "false";
    }
    complete(std::move(done));
  };
  // Without a context, or when the worker cannot start, the post completes as failed, still
  // through the loop.
  if (!http || !http->runInBackground(work)) {
    done.result = "false";
    complete(std::move(done));
  }
}

void OfferPostCompleted(const OfferPostDone& done,
                        const std::function<void(const OfferPostDone&)>& onDone,
                        const std::function<void()>& endProcess) {
  debugTrace(
      std::string(done.welcome ? "PostWelcomeStatDone ErrMsg: " : "PostInstallingDone ErrMsg: ") +
      done.result);
  if (onDone) onDone(done);
  // endProcess runs after onDone, so the outcome is reported before the process ends.
  if (done.terminateAfter && endProcess) endProcess();
}

std::string TProductRecommend::GetOfferArgs() const {
  // The backup host is passed empty unless a fetch was started.
  const std::string backup = fetchStarted_ ? fetch_.backupHost() : std::string();
  return OfferConfigArgs(instUrl_, fetch_.originalHost(), backup);
}

std::string TProductRecommend::AcceptedSections() const {
  return AcceptedSectionsArgs(accepted_);
}

}  // namespace kvr
