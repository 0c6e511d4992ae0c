// The recommendation controller on the loopback machine and context of NetFixture, with a
// catalog whose answers the offer configuration itself scripts, and a recorder of its posts.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/headless_loop.h"
#include "net/download/downloader_services.h"
#include "offers/product_recommend.h"
#include "stats/stats_client.h"
#include "support/net_fixture.h"
#include "support/temp_dir.h"

namespace kvr::test {

// Eligibility and texts of an offer come from test keys of its own section:
//   TestEligible=0         the eligibility rules refuse it
//   TestTexts=welcome;...  the places it has usable texts for (default: all three)
//   TestLanguages=German   the languages it has texts in (default: any)
// A style document "bad" does not parse.
class ScriptedCatalog final : public OfferCatalog {
 public:
  bool parseStyle(const std::string& packed) override { return packed != "bad"; }
  bool isNeedRecommend(const OfferCandidate& candidate) override {
    config_ = candidate.config;
    eligibilityAsked.push_back(candidate.section);
    appvers.push_back(candidate.appver);
    return candidate.config->flag(candidate.section, "TestEligible", true);
  }
  bool parseContent(const std::string&, const std::string&) override { return true; }
  bool hasTexts(OfferPlace place, const std::string& section,
                const std::string& language) override {
    if (!config_) return false;
    const std::string languages = config_->text(section, "TestLanguages");
    if (!languages.empty() && !orderListHas(splitOfferList(languages), language)) return false;
    static constexpr const char* kPlaces[] = {"welcome", "combo", "single"};
    return orderListHas(splitOfferList(config_->text(section, "TestTexts", "welcome;combo;single")),
                        kPlaces[static_cast<int>(place)]);
  }
  void selectionDone() override { done = true; }

  std::vector<std::string> eligibilityAsked;
  std::vector<std::string> appvers;
  bool done = false;

 private:
  const OfferConfig* config_ = nullptr;
};

struct ControllerFixture : NetFixture {
  ControllerFixture() { settings.requestTimeout = std::chrono::seconds(5); }
  // The workers of the context hand their ends to the loop: they finish before it goes.
  ~ControllerFixture() {
    controller.reset();
    if (context) context->waitForBackgroundWork();
  }

  ProductRecommendServices services() {
    ProductRecommendServices s;
    s.http = &http();  // opens the machine first
    s.machine = &*machine;
    s.loop = &loop;
    s.stats = stats.get();
    s.catalog = &catalog;
    s.makeDownloader = [this] {
      return std::make_unique<TDownloader>(loop, MachineDownloaderServices(loop, http()));
    };
    s.versionListUrl = versionListUrl;
    s.statUrl = std::string(kDeadUrl) + "/multi_app.php?action=insert";
    s.endProcess = [this] {
      std::lock_guard lock(mutex);
      ++processEnds;
    };
    s.onPostDone = [this](const OfferPostDone& done) {
      std::lock_guard lock(mutex);
      posts.push_back(done);
    };
    return s;
  }

  TProductRecommend& make(const std::string& language = "English",
                          const std::string& productCode = "KVR") {
    controller.reset();
    if (!stats) stats = std::make_unique<StatsClient>(http());
    controller = std::make_unique<TProductRecommend>(services(), productCode, language, "4.0.0.1");
    return *controller;
  }

  // Loads the configuration text (a plain file, as the controller takes a file that is not an
  // archive) into a fresh controller.
  TProductRecommend& load(const std::string& ini, const std::string& language = "English") {
    TProductRecommend& c = make(language);
    const auto file = files / "installer.upt";
    writeFileBytes(file, ini);
    c.LoadConfig(file);
    return c;
  }

  std::size_t postCount() {
    std::lock_guard lock(mutex);
    return posts.size();
  }
  bool waitForPosts(std::size_t count) {
    return loop.runUntil([&] { return postCount() >= count; }, std::chrono::seconds(30));
  }

  std::string versionListUrl = std::string(kDeadUrl) + kVersionListPath;
  HeadlessLoop loop;
  TempDir files;
  ScriptedCatalog catalog;
  std::unique_ptr<StatsClient> stats;
  std::unique_ptr<TProductRecommend> controller;
  std::mutex mutex;
  std::vector<OfferPostDone> posts;
  int processEnds = 0;
};

// "A,B" for the welcome offers; "A+C|B" for the pages (left+right of a two-offer page).
inline std::string welcomeText(const TProductRecommend& c) {
  std::string text;
  for (const OfferRecord* offer : c.WelcomeOffers()) {
    text += (text.empty() ? "" : ",") + offer->section;
  }
  return text;
}
inline std::string pagesText(const TProductRecommend& c) {
  std::string text;
  for (const OfferPage& page : c.OfferPages()) {
    if (!text.empty()) text += "|";
    text += page.twoOffers ? page.left->section + "+" + page.right->section : page.single->section;
  }
  return text;
}

}  // namespace kvr::test
