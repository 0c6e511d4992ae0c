// TProductRecommend: the recommendation controller. While the loading window is shown it fetches
// the offer archive, reads the offer configuration and selects the welcome offers and the offer
// pages; later it posts what the user saw and chose, records which offer versions were shown and
// gives the offer hand-over its command line. One per run, loop thread only; the statistics posts
// run on worker threads and report back through the loop.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/event_loop.h"
#include "offers/offer_archive_fetch.h"
#include "offers/offer_config.h"
#include "offers/offer_selection.h"
#include "offers/shown_versions.h"

namespace kvr {

class HttpContext;
class Machine;
class StatsClient;
class TDownloader;

// The archive's path on the update server, and the version list's on the parent brand's.
inline constexpr const char* kOfferArchivePath = "/infofiles/kvr/rmd/installer.zlb";
inline constexpr const char* kVersionListPath = "/infofiles/ac/appver-ac.upt";
// The loading window's limit for the archive.
inline constexpr int kOfferFetchSeconds = 8;
// A post that ends the process when it completes (a confirmed cancel) takes at most this long,
// backup hosts included: less than the window's 20 s of hidden waiting, which is only the last
// resort.
inline constexpr std::chrono::milliseconds kTerminatingPostBudget{15000};

// How a statistics post of the controller ended.
struct OfferPostDone {
  bool welcome = true;  // the welcome query, else a page query
  bool terminateAfter = false;
  std::string query;
  std::string result;  // the stats client's result text, or "true"/"false" of a plain post
};

struct ProductRecommendServices {
  Machine* machine = nullptr;
  EventLoop* loop = nullptr;
  HttpContext* http = nullptr;   // backup-host lists, the version list, plain posts
  StatsClient* stats = nullptr;  // the token/cipher client; absent: such posts are dropped
  // The offer documents and eligibility rules. Required.
  OfferCatalog* catalog = nullptr;
  // The download controller of the archive (see OfferFetchServices). Required.
  std::function<std::unique_ptr<TDownloader>()> makeDownloader;
  const Clock* clock = nullptr;     // absent: the real clock
  std::function<void()> waitRound;  // absent: the loop, then 10 ms of sleep
  // The version list's URL; empty: the parent brand's update server.
  std::string versionListUrl;
  std::chrono::milliseconds versionListTimeout{5000};
  // The default direct-post endpoint; empty: the maker's statistics server.
  std::string statUrl;
  // Ends the process (exit code 0) after a post asked to; called on the loop's thread.
  std::function<void()> endProcess;
  // Told about every post once it completed, just before endProcess when the post asked for it.
  std::function<void(const OfferPostDone& done)> onPostDone;
  // The whole of a post that ends the process, backup hosts included.
  std::chrono::milliseconds terminatingPostBudget = kTerminatingPostBudget;
  // Told on the loop when an archive that arrived after the wait brought offers.
  std::function<void()> onLateOffers;
};

// The end of one post, on the loop's thread: traced, told, and the process ended when asked.
void OfferPostCompleted(const OfferPostDone& done,
                        const std::function<void(const OfferPostDone&)>& onDone,
                        const std::function<void()>& endProcess);

class TProductRecommend {
 public:
  // productCode "KVR"; languageName as the controller names languages ("Portuguese(PT-BR)").
  // A maker's product code switches the backup-host lists to the product's list object.
  TProductRecommend(ProductRecommendServices services, std::string productCode,
                    std::string languageName, std::string productVersion);
  ~TProductRecommend();
  TProductRecommend(const TProductRecommend&) = delete;
  TProductRecommend& operator=(const TProductRecommend&) = delete;

  // Fetches the archive from url (or the test override's), waits at most timeoutSeconds with
  // the loop turning, then reads it and selects the offers. True when offers were read from an
  // archive. One that comes later is read when it arrives (onLateOffers tells), until
  // StopLateOffers. The archive file is removed on every path.
  bool DownloadConfig(const std::string& url, int timeoutSeconds);
  // "Install Now": offers that have not arrived by now are never shown; their fetch stops.
  void StopLateOffers();
  // Reads the archive (or, when it is no archive, the plain configuration text) at the host
  // path and selects the offers. False when no configuration could be read.
  bool LoadConfig(const std::filesystem::path& archive);

  void SetLanguage(const std::string& languageName);

  bool HasWelcomeOffers() const { return !selection_.welcome.empty(); }
  bool HasOfferPages() const { return !selection_.pages.empty(); }
  // The next page, recorded as shown; nullptr when none is left.
  const OfferPage* NextOfferPage();
  const OfferPage* OfferPageAt(int index) const;
  int CurrentPage() const { return currentPage_; }

  void PostWelcomeStat(bool terminateAfter);
  void PostInstallingStat(bool terminateAfter);
  void RecordShown(const std::string& version, const std::string& section);

  // The configuration block of the offer downloader's command line; empty without Inst_url.
  std::string GetOfferArgs() const;
  // The accepted installer sections as the command line takes them (each a blank and the quoted
  // name), and as a list.
  std::string AcceptedSections() const;
  const std::vector<std::string>& AcceptedSectionList() const { return accepted_; }

  std::vector<OfferRecord*> WelcomeOffers() const;
  const std::vector<OfferPage>& OfferPages() const { return selection_.pages; }
  const std::string& LanguageName() const { return languageName_; }
  const std::string& ProductCode() const { return productCode_; }
  const std::string& ProductVersion() const { return productVersion_; }
  bool MakerProduct() const { return makerProduct_; }
  const OfferConfig& Config() const { return config_; }
  // Every shown list posted so far, in order.
  const std::string& ShownHistory() const { return shownHistory_; }

 private:
  std::string testOverride(const std::string& key) const;
  std::string temporaryName(const std::string& extension) const;
  void fetchVersionList();
  bool loadArchive();
  void removeArchive();
  void post(bool welcome, const std::vector<const OfferRecord*>& offers, bool pairForms,
            bool terminateAfter);

  ProductRecommendServices services_;
  std::string productCode_;
  std::string languageName_;
  std::string productVersion_;
  bool makerProduct_ = false;
  bool fetchStarted_ = false;
  std::string archivePath_;  // Windows path of the archive being fetched
  bool lateClosed_ = false;  // StopLateOffers was called
  OfferArchiveFetch fetch_;
  ShownVersions shown_;
  OfferConfig config_;
  TExtIniFile versionList_;
  OfferSelection selection_;
  int currentPage_ = -1;
  std::string welcomePrefix_;
  std::string pagePrefix_;
  std::string instUrl_;
  std::string statUrl_;
  std::string statNewUrl_;
  std::vector<std::string> accepted_;
  std::string shownHistory_;
};

}  // namespace kvr
