// The offer archive during the loading window: fetched from the update server or a backup host,
// unpacked with its password and CRC, bounded by its time limit while the loop keeps turning.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "offers/controller_fixture.h"
#include "package/zlb_writer.h"
#include "support/update_server.h"

namespace kvr {
namespace {

using test::ControllerFixture;
using test::TempDir;
using test::UpdateServer;
using test::UpdateServerOptions;

const std::string kConfig =
    "[Order]\nW_order=A\nAw_order=B\nShw_Style=s\n[Download]\nInst_url=http://cfg.example/o.ini\n"
    "[A]\nInst_section=InstA\n[B]\nShw_type=1\n";

void writeArchive(const std::filesystem::path& path, const std::string& entry,
                  const std::string& entryName = kOfferConfigEntry,
                  const std::string& password = kOfferArchivePassword) {
  std::filesystem::create_directories(path.parent_path());
  ZlbWriterOptions options;
  options.Password = password;
  ZlbWriter writer(path, options);
  writer.AddData(entry, entryName, ZlbMethod::DeflateEncrypted);
  writer.Commit();
}

// A file of the served folder at the archive's path.
std::filesystem::path archiveIn(const TempDir& root) {
  return root.path() / std::string(kOfferArchivePath).substr(1);
}

// The archive files left in the machine's temporary folder.
int archivesLeft(ControllerFixture& fixture) {
  int count = 0;
  const std::filesystem::path temp = fixture.machine->hostPath(fixture.machine->tempFolder());
  std::error_code error;
  for (const auto& file : std::filesystem::directory_iterator(temp, error))
    if (file.path().filename().string().rfind("Installerupt", 0) == 0) ++count;
  return count;
}

TEST(OfferArchiveTest, OnlyAnIntactEntryUnderThePasswordIsTaken) {
  TempDir dir;
  writeArchive(dir / "good.zlb", kConfig);
  EXPECT_EQ(ExtractOfferConfig(dir / "good.zlb"), kConfig);

  writeArchive(dir / "password.zlb", kConfig, kOfferConfigEntry, "other_123");
  writeArchive(dir / "name.zlb", kConfig, "other.upt");
  writeArchive(dir / "big.zlb", std::string(kMaxOfferConfigBytes + 1, 'x'));
  std::string damaged = test::readFileBytes(dir / "good.zlb");
  damaged[damaged.size() / 3] ^= 0x40;
  test::writeFileBytes(dir / "damaged.zlb", damaged);
  for (const char* name : {"password.zlb", "name.zlb", "big.zlb", "damaged.zlb", "missing.zlb"}) {
    EXPECT_EQ(ExtractOfferConfig(dir / name), std::nullopt) << name;
  }
}

TEST(OfferArchiveTest, ArchiveFromTheUpdateServerGivesTheOffers) {
  TempDir root;
  writeArchive(archiveIn(root), kConfig);
  UpdateServer server({.root = root.path()});
  ControllerFixture fixture;
  TProductRecommend& c = fixture.make();
  EXPECT_TRUE(c.DownloadConfig(server.url(kOfferArchivePath), kOfferFetchSeconds));
  EXPECT_EQ(test::welcomeText(c), "A");
  EXPECT_EQ(test::pagesText(c), "B");
  EXPECT_EQ(c.GetOfferArgs(), " \"/Config=http://cfg.example/o.ini\" ");
}

// The published versions reach the eligibility rules; without the list they are empty.
TEST(OfferArchiveTest, VersionListGivesThePublishedVersions) {
  TempDir root;
  writeArchive(archiveIn(root), kConfig);
  test::writeFileBytes(root / "appver.ini", "[Product_P]\r\nB_version=9.1\r\n");
  UpdateServer server({.root = root.path()});
  ControllerFixture fixture;
  fixture.versionListUrl = server.url("/appver.ini");
  TProductRecommend& c = fixture.make();
  ASSERT_TRUE(c.DownloadConfig(server.url(kOfferArchivePath), kOfferFetchSeconds));
  EXPECT_EQ(fixture.catalog.eligibilityAsked, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(fixture.catalog.appvers, (std::vector<std::string>{"", "9.1"}));
}

TEST(OfferArchiveTest, PlainConfigurationIsReadWhenItIsNoArchive) {
  TempDir root;
  test::writeFileBytes(archiveIn(root), kConfig);
  UpdateServer server({.root = root.path()});
  ControllerFixture fixture;
  TProductRecommend& c = fixture.make();
  EXPECT_TRUE(c.DownloadConfig(server.url(kOfferArchivePath), kOfferFetchSeconds));
  EXPECT_EQ(test::welcomeText(c), "A");
}

TEST(OfferArchiveTest, TestOverrideNamesTheArchive) {
  TempDir root;
  writeArchive(root / "other.zlb", kConfig);
  UpdateServer server({.root = root.path()});
  ControllerFixture fixture;
  fixture.writeMachineFile("C:\\TestUpdate.ini",
                           "[Main]\r\nInstallerupt=" + server.url("/other.zlb") + "\r\n");
  TProductRecommend& c = fixture.make();
  EXPECT_TRUE(c.DownloadConfig(std::string(test::kDeadUrl) + kOfferArchivePath, 8));
  EXPECT_EQ(test::welcomeText(c), "A");
}

// The product's own list object is the only one served: the hosts come from it.
TEST(OfferArchiveTest, BackupHostFromTheProductsListServesTheArchive) {
  TempDir root;
  writeArchive(archiveIn(root), kConfig);
  UpdateServer server({.root = root.path()});
  const std::string backup = "127.0.0.1:" + std::to_string(server.port());
  test::writeFileBytes(root / "list-kelvra", R"({"update":{"default":[")" + backup + R"("]}})");
  ControllerFixture fixture;
  fixture.settings.bakListStore1 = server.baseUrl() + "/";
  TProductRecommend& c = fixture.make();
  const std::string primary = "http://127.0.0.1:9" + std::string(kOfferArchivePath);
  EXPECT_TRUE(c.DownloadConfig(primary, kOfferFetchSeconds));
  EXPECT_EQ(test::welcomeText(c), "A");
  EXPECT_EQ(c.GetOfferArgs(),
            " \"/Config=http://cfg.example/o.ini\"  \"/OriginalUrl=127.0.0.1\" "
            "\"/BackupUrl=" +
                backup + "\"");
}

// Another product has no backup hosts: a failed fetch ends at once, without offers.
TEST(OfferArchiveTest, OtherProductsTryNoBackupHosts) {
  TempDir root;
  UpdateServer server({.root = root.path()});
  ControllerFixture fixture;
  TProductRecommend& c = fixture.make("English", "OTHER");
  EXPECT_FALSE(c.DownloadConfig(server.url(kOfferArchivePath), kOfferFetchSeconds));
  EXPECT_FALSE(c.HasWelcomeOffers());
  EXPECT_EQ(c.GetOfferArgs(), "");
  EXPECT_EQ(archivesLeft(fixture), 0) << "a failed download leaves no file";
}

// A server announcing a larger archive than any offer configuration needs gets nothing stored.
TEST(OfferArchiveTest, TheArchiveIsTakenUpToItsSizeLimit) {
  TempDir root;
  test::writeFileBytes(root / "at-limit.zlb", std::string(kMaxOfferArchiveBytes, 'x'));
  test::writeFileBytes(root / "over-limit.zlb", std::string(kMaxOfferArchiveBytes + 1, 'x'));
  UpdateServer server({.root = root.path()});
  ControllerFixture fixture;
  ProductRecommendServices services = fixture.services();
  OfferFetchServices fetchServices;
  fetchServices.loop = services.loop;
  fetchServices.machine = services.machine;
  fetchServices.makeDownloader = services.makeDownloader;
  OfferArchiveFetch fetch(fetchServices);
  const std::string target = fixture.machine->tempFolder() + "archive.zlb";
  const std::filesystem::path stored = fixture.machine->hostPath(target);

  EXPECT_TRUE(fetch.fetch(server.url("/at-limit.zlb"), target, std::chrono::seconds(30), false));
  EXPECT_EQ(std::filesystem::file_size(stored), kMaxOfferArchiveBytes);
  std::filesystem::remove(stored);
  EXPECT_FALSE(fetch.fetch(server.url("/over-limit.zlb"), target, std::chrono::seconds(30), false));
  EXPECT_TRUE(!std::filesystem::exists(stored) || std::filesystem::file_size(stored) == 0)
      << "nothing of it is stored";
}

// A manual clock that moves a second with every round of the wait, once started.
struct WaitRounds {
  ManualClock clock;
  int rounds = 0;
};

// While the backup-host list is being fetched (its request hangs) the wait keeps turning and
// ends on time.
TEST(OfferArchiveTest, WaitKeepsTurningWhileTheHostListHangs) {
  TempDir root;
  UpdateServer server({.root = root.path(), .faults = "/list-kelvra stall-after 0\n"});
  ControllerFixture fixture;
  fixture.settings.bakListStore1 = server.baseUrl() + "/";
  WaitRounds wait;
  int roundsWhileListed = 0;
  ProductRecommendServices services = fixture.services();
  services.clock = &wait.clock;
  services.waitRound = [&] {
    fixture.loop.processPending();
    bool listRequested = false;
    for (const auto& dump : server.requestDumps()) {
      if (dump.at("target") == "/list-kelvra") listRequested = true;
    }
    // The clock stands still until the list is asked for, however long a loaded machine takes
    // to get there: a slow start costs rounds, never the wait's time.
    if (!listRequested) return;
    wait.clock.advance(std::chrono::seconds(1));
    ++roundsWhileListed;
  };
  fixture.stats = std::make_unique<StatsClient>(fixture.http());
  TProductRecommend c(services, "KVR", "English", "4.0.0.1");
  EXPECT_FALSE(c.DownloadConfig("http://127.0.0.1:9" + std::string(kOfferArchivePath), 8));
  EXPECT_GE(roundsWhileListed, 7);
  EXPECT_FALSE(c.HasWelcomeOffers());
}

// An archive still arriving when the wait ends: some 8 KB that do not compress, sent at 3 KB a
// second, with the wait's clock running once the server has the request.
struct LateArchive {
  TempDir root;
  std::unique_ptr<UpdateServer> server;
  ControllerFixture fixture;
  WaitRounds wait;
  int lateOffers = 0;
  std::unique_ptr<TProductRecommend> controller;

  LateArchive() {
    std::string padding = "[Padding]\n";
    for (unsigned i = 0, x = 1; i < 1000; ++i) {
      x = x * 1103515245u + 12345u;
      padding += "K" + std::to_string(i) + "=" + std::to_string(x) + "\n";
    }
    writeArchive(archiveIn(root), kConfig + padding);
    server = std::make_unique<UpdateServer>(
        UpdateServerOptions{.root = root.path(), .faults = "/infofiles/* rate 3000\n"});
    ProductRecommendServices services = fixture.services();
    services.clock = &wait.clock;
    services.waitRound = [this] {
      fixture.loop.processPending();
      if (!server->requestDumps().empty()) wait.clock.advance(std::chrono::seconds(1));
    };
    services.onLateOffers = [this] { ++lateOffers; };
    fixture.stats = std::make_unique<StatsClient>(fixture.http());
    controller = std::make_unique<TProductRecommend>(services, "KVR", "English", "4.0.0.1");
  }
};

TEST(OfferArchiveTest, AnArchiveAfterTheWaitStillBringsItsOffers) {
  LateArchive late;
  TProductRecommend& c = *late.controller;
  EXPECT_FALSE(c.DownloadConfig(late.server->url(kOfferArchivePath), kOfferFetchSeconds));
  EXPECT_FALSE(c.HasWelcomeOffers());
  late.fixture.loop.runUntil([&] { return late.lateOffers > 0; }, std::chrono::seconds(30));
  EXPECT_EQ(late.lateOffers, 1);
  EXPECT_EQ(test::welcomeText(c), "A");
  EXPECT_EQ(test::pagesText(c), "B");
  EXPECT_EQ(archivesLeft(late.fixture), 0) << "the archive is removed once read";
}

TEST(OfferArchiveTest, InstallNowClosesTheDoorOnALateArchive) {
  LateArchive late;
  TProductRecommend& c = *late.controller;
  EXPECT_FALSE(c.DownloadConfig(late.server->url(kOfferArchivePath), kOfferFetchSeconds));
  c.StopLateOffers();
  EXPECT_EQ(archivesLeft(late.fixture), 0) << "the part that came is removed";
  // The server has ended the exchange; whatever reaches the loop from now on changes nothing.
  ASSERT_FALSE(late.server->waitForRequests(1).empty());
  late.fixture.loop.runUntil([&] { return c.HasWelcomeOffers(); }, std::chrono::milliseconds(500));
  EXPECT_FALSE(c.HasWelcomeOffers());
  EXPECT_TRUE(c.Config().empty());
  EXPECT_EQ(late.lateOffers, 0);
  EXPECT_EQ(archivesLeft(late.fixture), 0);
}

}  // namespace
}  // namespace kvr
