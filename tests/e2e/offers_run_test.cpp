// The offers of one run against the local update server: the loading window's fetch of the
// offer archive, the welcome and page statistics as the server decoded them, and the hand-over
// to the offer downloader that the demo setup placed beside the product.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>

#include "app/headless_views.h"
#include "app/installer_run.h"
#include "app/offer_seams.h"
#include "base/headless_loop.h"
#include "net/http/http_context.h"
#include "offers/offer_images.h"
#include "offers/packed_document.h"
#include "package/zlb_writer.h"
#include "platform/posix/machine_config.h"
#include "stats/stats_client.h"
#include "support/net_fixture.h"
#include "support/server_helpers.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "support/update_server.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::UpdateServer;

const std::string kFolder = "C:\\Program Files (x86)\\Kelvra Screen Recorder\\";

std::string welcomeContent(const std::string& section) {
  nlohmann::json document = nlohmann::json::parse(R"({"location_welcome": {"English": [
      {"field_code": "checkbox", "text": "Also install it"},
      {"field_code": "legal", "text": "Terms"}]}})");
  document["key_word"] = section;
  return encodePackedDocument(document);
}

// A page offer with its texts and two pictures on the server.
std::string pageContent(const std::string& section, const UpdateServer& server) {
  nlohmann::json document = nlohmann::json::parse(R"({"location_after_welcome": {"English": [
      {"field_code": "title", "text": "Painter"},
      {"field_code": "checkbox_yes", "text": "Yes, install Painter"},
      {"field_code": "checkbox_no", "text": "No, thanks"}]}})");
  document["key_word"] = section;
  auto& items = document["location_after_welcome"]["English"];
  items.push_back({{"field_code", "image"}, {"url", server.url("/painter.png")}});
  items.push_back({{"field_code", "icon"}, {"url", server.url("/painter.png")}});
  return encodePackedDocument(document);
}

// The header of a 16 x 16 PNG: all the offer pictures are checked for before they are shown.
std::string smallPng() {
  return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10", 24);
}

// The configuration: one welcome offer, one page offer, the statistics endpoint of the
// token/cipher client on the server.
std::string offerConfig(const UpdateServer& server) {
  return "[Order]\r\nW_order=Clipper\r\nAw_order=Painter\r\nShw_Style=" +
         encodePackedDocument(nlohmann::json{{"key_word", "not_display"}}) +
         "\r\n[Download]\r\nInst_url=http://offers.example/kvr.ini\r\n[Stat]\r\nStat_New_url=" +
         server.url("/stats/api.php?src=kvr4") +
         "\r\n[Clipper]\r\nShw_content=" + welcomeContent("Clipper") +
         "\r\nInst_section=ClipperSetup\r\nVersion=2\r\n[Painter]\r\nShw_type=1\r\nShw_content=" +
         pageContent("Painter", server) + "\r\nInst_section=Painter Setup\r\nVersion=1\r\n";
}

TEST(OffersRun, OffersAreFetchedPostedAndHandedOver) {
  TempDir root;
  UpdateServer server({.root = root.path(), .extraArgs = {"--stats-token", "T1"}});
  {
    fs::create_directories(root.path() / "infofiles/kvr/rmd");
    ZlbWriterOptions options;
    options.Password = kOfferArchivePassword;
    ZlbWriter writer(root.path() / "infofiles/kvr/rmd/installer.zlb", options);
    writer.AddData(offerConfig(server), kOfferConfigEntry, ZlbMethod::DeflateEncrypted);
    writer.Commit();
  }

  test::TestMachine machine;
  HttpSettings settings = test::loopbackSettings();
  HttpContext http(*machine, settings);
  HeadlessLoop loop;
  StatsClient stats(http);
  HeadlessMainWindow window;
  std::ostringstream noticeText;
  HeadlessNoticeView notice(noticeText);
  InstallerRun run(*machine, window, notice);
  run.state().FLanguageName = "English";
  run.state().FInstallPath = kFolder;

  test::writeFileBytes(root / "painter.png", smallPng());
  HttpOfferPictureSource pictures(http, loop);
  int ends = 0;
  OfferRunParts parts{&*machine, &loop, &http, &stats, [&ends] { ++ends; }, &pictures};
  // The start-up's creation of the controller; the seams follow it from then on.
  std::unique_ptr<OfferRun> offers;
  PageFlowSeams seams;
  int pagesShown = 0;
  FillOfferSeams(seams, offers, run, *machine, [&](const OfferPage&) { ++pagesShown; });
  EXPECT_FALSE(seams.hasWelcomeOffers());
  offers = MakeOfferRun(parts, RecommendationSetup{"KVR", "English", "4.0.0.1"});
  TProductRecommend& controller = *offers->controller;

  // The loading window.
  OfferLoadingFetch(offers, server.baseUrl())();
  ASSERT_TRUE(seams.hasWelcomeOffers());
  ASSERT_TRUE(seams.hasOfferPages());

  // "Install Now" with the welcome offer ticked, then "Yes" on the page.
  controller.WelcomeOffers()[0]->picked = controller.WelcomeOffers()[0]->install = true;
  seams.postWelcomeStat(false);
  ASSERT_TRUE(seams.showNextOfferPage());
  EXPECT_EQ(pagesShown, 1);
  OfferRecord& page = *controller.OfferPageAt(0)->single;
  page.picked = page.install = true;
  seams.postInstallingStat(false);
  EXPECT_FALSE(seams.showNextOfferPage());

  // The setup puts the product and the offer downloader into the folder.
  fs::copy_file(test::binDir() / "KVR_Setup.exe", machine.host("C:\\KVR_Setup.exe"));
  const fs::path record = root.path() / "offers.txt";
  test::ScopedEnv recordEnv("KVR_DEMO_OFFERS_RECORD", record.string());
  std::unique_ptr<Process> setup =
      machine->createProcess("C:\\KVR_Setup.exe /VERYSILENT /DIR=\"" + kFolder + "\"", "");
  ASSERT_NE(setup, nullptr);
  ASSERT_TRUE(loop.runUntil([&] { return setup->finished(); }, std::chrono::seconds(60)));
  ASSERT_EQ(setup->exitCode(), 0);

  seams.handOverOffers();
  ASSERT_TRUE(loop.runUntil([&] { return fs::exists(record); }, std::chrono::seconds(60)));
  EXPECT_EQ(test::readFileBytes(record),
            "/Product=kvr4\n/Config=http://offers.example/kvr.ini\nClipperSetup\nPainter Setup\n");

  // Both posts reached the service, and neither ended the run.
  std::vector<std::string> records;
  ASSERT_TRUE(loop.runUntil(
      [&] {
        records.clear();
        for (const auto& line : server.statsRecords()) records.push_back(line.at("plaintext"));
        return records.size() >= 2;
      },
      std::chrono::seconds(60)));
  std::sort(records.begin(), records.end());
  EXPECT_EQ(records, (std::vector<std::string>{
                         R"({"timestamp":"T1","app":"ins_aw_kvr4","lan":"en","Painter_show":"1",)"
                         R"("Painter_pick":"1","Painter_inst":"1"})",
                         R"({"timestamp":"T1","app":"ins_w_kvr4","lan":"en","Clipper_show":"1",)"
                         R"("Clipper_pick":"1","Clipper_inst":"1"})"}));
  EXPECT_EQ(ends, 0);
  http.waitForBackgroundWork();
}

}  // namespace
}  // namespace kvr
