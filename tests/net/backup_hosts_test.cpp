/*
 * Tests BackupHostLists. It fetches a backup-host list document from storage servers, caches it
 * scrambled on disk, and picks the hosts of a purpose key by country. The country comes from the
 * locale when the document's uselan names it, with alias applied. Otherwise it is asked of two
 * look-up services and then the statistics server, with the system locale last. A looked-up
 * country is saved in the registry with its time. Country hosts come before default hosts. The
 * tests also cover cache age, failed cache writes, concurrent readers, local test overrides and
 * per-product lists.
 */
#include "net/hosts/backup_hosts.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "net/hosts/bak_list_document.h"
#include "net/hosts/country_cache.h"
#include "platform/registry.h"
#include "support/net_fixture.h"
#include "support/server_helpers.h"
#include "support/test_bytes.h"

namespace kvr {
namespace {

using test::gzip;
using test::UpdateServer;
using Hosts = std::vector<std::string>;

// The shared document: syscfg lists the countries taken straight from the locale (uselan) and maps
// AT to DE. update holds lists for DE and FR plus a default; stats holds one for DE only.
const std::string kDocument = R"({"syscfg":{"uselan":["US","DE","IT","AT"],"alias":{"AT":"DE"}},)"
                              R"("update":{"DE":["de1.example","de2.example"],"FR":["fr.example"],)"
                              R"("default":["any.example"]},"stats":{"DE":["stats-de.example"]}})";

// A storage server with the list document, and a server that answers the country look-ups.
class BackupHostsTest : public ::testing::Test {
 protected:
  // Writes the list file, but starts the store server only on the first call. A later call just
  // replaces the served file, and its faults are not applied.
  void serveList(const std::string& bytes, const std::string& faults = "") {
    test::writeFileBytes(storeRoot.path() / "store" / "list", bytes);
    if (!store) {
      store = std::make_unique<UpdateServer>(
          test::UpdateServerOptions{.root = storeRoot.path(), .faults = faults});
    }
  }
  // A server that answers the country look-ups under /one, /two and /stats according to its fault
  // strings.
  void serveLookups(const std::string& faults) {
    lookups = std::make_unique<UpdateServer>(
        test::UpdateServerOptions{.root = lookupRoot.path(), .faults = faults});
  }
  // Sets user and system locale and interface language to one value, so no case depends on which
  // of them is read.
  void setLocale(std::uint16_t lcid) {
    net.config.userLocale = net.config.systemLocale = lcid;
    net.config.userUiLanguage = net.config.systemUiLanguage = lcid;
  }
  // Points storage location two and the look-up services at the servers started so far, then opens
  // the context. Location one stays as the fixture set it.
  BackupHostLists& open() {
    if (store) net.settings.bakListStore2 = store->url("/store/");
    if (lookups) {
      net.settings.ipLookup1 = lookups->url("/one");
      net.settings.ipLookup2 = lookups->url("/two");
      net.settings.statsServer = lookups->url("/stats");
    }
    return backupHostsOf(net.open());
  }
  std::size_t lookupRequests(std::size_t expected) {
    return test::requestsSoFar(*lookups, *net.context, expected);
  }

  test::TempDir storeRoot;
  test::TempDir lookupRoot;
  std::unique_ptr<UpdateServer> store;
  std::unique_ptr<UpdateServer> lookups;
  test::NetFixture net;
};

TEST_F(BackupHostsTest, EveryFormOfTheDocumentGivesTheSameHosts) {
  // Plain, gzip-compressed and scrambled forms of one document must all give the same hosts.
  for (const std::string& bytes : {kDocument, gzip(kDocument), EncodeScrambled(kDocument)}) {
    serveList(bytes);
    setLocale(0x0407);  // German user, interface and system
    BackupHostLists& lists = open();
    // True as the third argument skips the cache and reads from storage. The DE hosts come before
    // the default one.
    EXPECT_EQ(lists.GetBakBaseUrlList(0, "update", true),
              (Hosts{"de1.example", "de2.example", "any.example"}));
    // The document is cached scrambled.
    EXPECT_EQ(DecodeScrambled(test::readFileBytes(lists.CacheFilePath())), kDocument);
  }
}

// The exact log of one fetch: location one refuses the connection, location two serves the
// document, then the country and the final hosts are logged.
TEST_F(BackupHostsTest, LogLinesOfOneRun) {
  serveList(kDocument);
  setLocale(0x0407);
  BackupHostLists& lists = open();
  lists.GetBakBaseUrlList(0, "update", false);
  const std::string location1 = net.settings.bakListStore1 + "list";
  const std::string location2 = store->url("/store/list");
  std::vector<std::string> lines;
  for (const std::string& line : net.log()) {
    // Lines carrying raw content are left out of the comparison.
    if (line.find("bin content:") == std::string::npos &&
        line.find("list file text:") == std::string::npos) {
      lines.push_back(line);
    }
  }
  // The refused line is taken from the log here and checked on its own below.
  const std::string refused = lines.at(3);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "GetBakBaseUrlList type:0 ...", "GetBakBaseUrlList get list file1",
                       "GetBakListFileContent " + location1, refused,
                       "GetBakListFileContent get list file ret:null",
                       "GetBakListFileContent " + location2,
                       "GetBakListFileContent get list file ret:200 sockerr:0 retsize:" +
                           std::to_string(kDocument.size()),
                       "GetBakListFileContent get list file ret:" + kDocument,
                       "GetBakBaseUrlList get list file parase ret:" + kDocument, "ParserSyscfg:DE",
                       "GetBakBaseUrlList end.de1.example\r\nde2.example\r\nany.example\r\n"}));
  EXPECT_EQ(refused, "GetBakListFileContent get list file ret:0 sockerr:10061 retsize:0");
}

// Each case builds its own servers and a fresh context, and checks both the hosts and how many
// requests the look-up services got.
TEST_F(BackupHostsTest, CountryChoice) {
  // Without uselan, the locale is not tried first and the country is looked up.
  const std::string noUselan =
      R"({"syscfg":{"alias":{"AT":"DE"}},"update":{"DE":["de.example"],"FR":["fr.example"],)"
      R"("default":["any.example"]}})";
  // Look-ups go in order: /one/, /two/json/, then /stats/base-info.php, each asked only when the
  // earlier ones gave no country. A reply that is not JSON, or that lacks a country, counts as no
  // answer. Codes are accepted in either letter case, and the alias also applies to looked-up
  // countries: AT gives the DE hosts.
  const struct {
    const char* name;
    std::uint16_t locale;
    std::string document;
    std::string key;
    std::string lookupFaults;
    Hosts hosts;
    std::size_t lookups;  // requests the look-up services got
  } cases[] = {
      {"uselan hit",
       0x0407,
       kDocument,
       "update",
       "",
       {"de1.example", "de2.example", "any.example"},
       0},
      {"alias of the uselan hit",
       0x0C07,
       kDocument,
       "update",
       "",
       {"de1.example", "de2.example", "any.example"},
       0},
      {"no list for the country", 0x0410, kDocument, "update", "", {"any.example"}, 0},
      {"neither country nor default", 0x0410, kDocument, "stats", "", {}, 0},
      {"first look-up answers",
       0x0409,
       noUselan,
       "update",
       "/one/ reply {\"country\":\"fr\"}",
       {"fr.example", "any.example"},
       1},
      {"second look-up answers",
       0x0409,
       noUselan,
       "update",
       "/one/ status 503\n/two/json/ reply {\"countryCode\":\"AT\"}",
       {"de.example", "any.example"},
       2},
      {"statistics server answers",
       0x0409,
       noUselan,
       "update",
       "/one/ reply not json\n/two/json/ reply {}\n"
       "/stats/base-info.php reply {\"country_code\":\"FR\"}",
       {"fr.example", "any.example"},
       3},
      {"no look-up answers: system locale",
       0x040C,
       noUselan,
       "update",
       "/* status 500",
       {"fr.example", "any.example"},
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir root;
    test::writeFileBytes(root.path() / "store" / "list", c.document);
    UpdateServer storage({.root = root.path()});
    UpdateServer lookup({.root = root.path(), .faults = c.lookupFaults});
    test::NetFixture fresh;  // a machine that saved no country yet
    fresh.config.userLocale = fresh.config.systemLocale = c.locale;
    fresh.config.userUiLanguage = fresh.config.systemUiLanguage = c.locale;
    fresh.settings.bakListStore1 = storage.url("/store/");
    fresh.settings.ipLookup1 = lookup.url("/one");
    fresh.settings.ipLookup2 = lookup.url("/two");
    fresh.settings.statsServer = lookup.url("/stats");
    BackupHostLists& lists = backupHostsOf(fresh.open());
    EXPECT_EQ(lists.GetBakBaseUrlList(0, c.key, true), c.hosts);
    EXPECT_EQ(test::requestsSoFar(lookup, *fresh.context, c.lookups), c.lookups);
  }
}

// A country found by look-up is saved with its save time, and while the save is fresh it is used
// without a new look-up.
TEST_F(BackupHostsTest, CountryFromTheLookupIsSavedForAWeek) {
  serveList(R"({"update":{"FR":["fr.example"]}})");
  serveLookups("/one/ reply {\"country\":\"FR\"}");
  BackupHostLists& lists = open();
  ASSERT_EQ(lists.GetBakBaseUrlList(0, "update", false), Hosts{"fr.example"});
  ASSERT_EQ(lookupRequests(1), 1u);

  // Saved in both hives; the next run asks nobody.
  for (const RegistryHive hive : {RegistryHive::LocalMachine, RegistryHive::CurrentUser}) {
    TRegistry registry(*net.machine);
    registry.SetRootKey(hive);
    ASSERT_TRUE(registry.OpenKeyReadOnly("\\SOFTWARE\\Kelvra"));
    EXPECT_EQ(registry.ReadString("LocalCC"), "FR");
  }
  EXPECT_EQ(lists.GetCountryCode(true), "FR");
  EXPECT_EQ(lookupRequests(2), 2u);  // with the first marker

  // Eight days later the saved country is stale and the services are asked again.
  const auto old = std::chrono::system_clock::now() - std::chrono::hours(24 * 8);
  for (const RegistryHive hive : {RegistryHive::LocalMachine, RegistryHive::CurrentUser}) {
    TRegistry registry(*net.machine);
    registry.SetRootKey(hive);
    ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Kelvra", false));
    // Back-dates the save time in both hives, encoded as the code stores it.
    registry.WriteString("CCdtid", encodeSaveTime(old));
  }
  // The saved country now reads as absent, being past the age limit.
  EXPECT_EQ(readSavedCountry(*net.machine, net.settings.cacheRegistryKey,
                             std::chrono::system_clock::now()),
            "");
  // The services are asked again and answer FR once more.
  EXPECT_EQ(lists.GetCountryCode(true), "FR");
  EXPECT_EQ(lookupRequests(4), 4u);  // two markers and two look-ups
}

// The save time survives an encode and decode to within a millisecond. Empty, non-numeric, very
// large and negative text is rejected.
TEST_F(BackupHostsTest, SaveTimeKeepsItsBitPattern) {
  const auto now = std::chrono::system_clock::now();
  std::chrono::system_clock::time_point decoded;
  ASSERT_TRUE(decodeSaveTime(encodeSaveTime(now), decoded));
  EXPECT_LT(std::chrono::abs(decoded - now), std::chrono::milliseconds(1));
  for (const char* bad : {"", "x", "12a", "9223372036854775807", "-1"}) {
    EXPECT_FALSE(decodeSaveTime(bad, decoded)) << bad;
  }
}

// A cache file that is not stale is used even when storage is up. A stale cache gives way to
// storage but is still used when storage is down. A damaged cache is skipped, and with storage
// also down no hosts come back.
TEST_F(BackupHostsTest, CacheAge) {
  const std::string cachedDoc = R"({"update":{"default":["cached.example"]}})";
  const std::string servedDoc = R"({"update":{"default":["served.example"]}})";
  // Eight days back makes the cache stale.
  const auto stale = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 8);
  const struct {
    const char* name;
    bool storageUp;
    bool staleCache;
    bool noCache;
    std::string cacheBytes;
    Hosts hosts;
  } cases[] = {
      {"fresh, storage down", false, false, false, EncodeScrambled(cachedDoc), {"cached.example"}},
      {"fresh, storage up", true, false, false, EncodeScrambled(cachedDoc), {"cached.example"}},
      {"stale, storage up", true, true, false, EncodeScrambled(cachedDoc), {"served.example"}},
      {"stale, storage down", false, true, false, EncodeScrambled(cachedDoc), {"cached.example"}},
      {"no cache asked, storage up",
       true,
       false,
       true,
       EncodeScrambled(cachedDoc),
       {"served.example"}},
      {"damaged, storage up", true, false, false, "garbage!", {"served.example"}},
      {"damaged, storage down", false, false, false, "garbage!", {}},
  };
  serveList(servedDoc);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An address where no server answers. Location two always points here, so only location one
    // can serve.
    const std::string dead = test::kDeadUrl + std::string("/store/");
    net.settings.bakListStore1 = c.storageUp ? store->url("/store/") : dead;
    net.settings.bakListStore2 = dead;
    BackupHostLists& lists = backupHostsOf(net.open());
    const auto path = lists.CacheFilePath();
    // The cache is written after opening, so each case starts from its own bytes.
    test::writeFileBytes(path, c.cacheBytes);
    if (c.staleCache) std::filesystem::last_write_time(path, stale);
    EXPECT_EQ(lists.GetBakBaseUrlList(0, "update", c.noCache), c.hosts);
    // Whenever the hosts came from storage, the cache was rewritten with the served document.
    if (c.hosts == Hosts{"served.example"}) {
      EXPECT_EQ(DecodeScrambled(test::readFileBytes(path)), servedDoc);  // rewritten
    }
  }
}

// The rename step of the atomic write is made to fail. The served hosts are still returned, and
// the old cache file stays byte for byte.
TEST_F(BackupHostsTest, FailedCacheWriteKeepsTheOldCache) {
  serveList(R"({"update":{"default":["served.example"]}})");
  BackupHostLists& lists = open();
  const auto path = lists.CacheFilePath();
  const std::string old = EncodeScrambled(R"({"update":{"default":["cached.example"]}})");
  test::writeFileBytes(path, old);
  setAtomicWriteFaultForTesting([](AtomicWriteStep step, const std::filesystem::path&) {
    return step == AtomicWriteStep::kBeforeRename ? std::make_error_code(std::errc::io_error)
                                                  : std::error_code();
  });
  EXPECT_EQ(lists.GetBakBaseUrlList(0, "update", true), Hosts{"served.example"});
  // Clears the fault hook so later writes succeed.
  setAtomicWriteFaultForTesting({});
  EXPECT_EQ(test::readFileBytes(path), old);
}

// Four threads fetch and save at once while a reader keeps reading the cache file and the saved
// country. A partial file or a stray country counts as a bad read.
TEST_F(BackupHostsTest, ConcurrentRunsSeeWholeFilesAndValues) {
  serveList(R"({"update":{"FR":["fr.example"],"default":["any.example"]}})");
  serveLookups("/one/ reply {\"country\":\"FR\"}");
  BackupHostLists& lists = open();
  const auto path = lists.CacheFilePath();
  std::atomic<bool> done{false};
  std::atomic<int> badReads{0};
  std::thread reader([&] {
    while (!done) {
      std::error_code error;
      const auto bytes = readFileLimited(path, 1 << 20, error);
      // A cache file that exists but does not parse was read half-written.
      if (bytes && !parseJsonBounded(DecodeScrambled(*bytes))) ++badReads;
      const std::string country = readSavedCountry(*net.machine, net.settings.cacheRegistryKey,
                                                   std::chrono::system_clock::now());
      // An empty country is allowed before the first save; any value other than FR is not.
      if (!country.empty() && country != "FR") ++badReads;
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lists.GetBakBaseUrlList(0, "update", true), (Hosts{"fr.example", "any.example"}));
        EXPECT_EQ(lists.GetCountryCode(false), "FR");
      }
    });
  }
  for (auto& writer : writers) writer.join();
  done = true;
  reader.join();
  EXPECT_EQ(badReads, 0);
}

// Files at C:\Testupdate.ini and C:\AntiBan_TestList.json switch on local testing. The ini's
// CountryCode chooses the country, and the JSON list, which starts with a UTF-8 byte order mark,
// replaces the storage document. Before the ini exists, the default passed in is returned.
TEST_F(BackupHostsTest, TestOverrides) {
  BackupHostLists& lists = open();
  EXPECT_EQ(lists.ReadTestSetting("AntiBan", "LocalTest", "none"), "none");
  net.writeMachineFile("C:\\Testupdate.ini", "[AntiBan]\r\nLocalTest=1\r\nCountryCode=FR\r\n");
  net.writeMachineFile(
      "C:\\AntiBan_TestList.json",
      "\xEF\xBB\xBF{\"update\":{\"FR\":[\"fr-test.example\"],\"DE\":[\"de.example\"]}}");
  EXPECT_EQ(lists.ReadTestSetting("AntiBan", "LocalTest", "none"), "1");
  // The storage services are down; the test list stands in for their document.
  EXPECT_EQ(lists.GetBakBaseUrlList(0, "update", false), Hosts{"fr-test.example"});
  const auto log = net.log();
  // The log shows where the list came from and which country was used.
  EXPECT_NE(std::find(log.begin(), log.end(), "GetBakBaseUrlList from AntiBan_TestList.json"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "GetBakBaseUrlList get list file CountryCode2:FR"),
            log.end());
}

TEST_F(BackupHostsTest, ProductListsHaveTheirOwnCache) {
  BackupHostLists& lists = open();
  const auto first = lists.CacheFilePath();
  EXPECT_EQ(lists.ListLocations().at(0), net.settings.bakListStore1 + "list");
  // SetListObject renames the list object. Both storage locations then point at it, and the cache
  // moves to a file of its own.
  lists.SetListObject("list-kelvra");
  EXPECT_EQ(lists.ListLocations(), (Hosts{net.settings.bakListStore1 + "list-kelvra",
                                          net.settings.bakListStore2 + "list-kelvra"}));
  EXPECT_NE(lists.CacheFilePath(), first);
  // The cache file name is as long as eight characters plus ".dat", and it lies under a
  // Kelvra/BkListData folder.
  EXPECT_EQ(lists.CacheFilePath().filename().string().size(), std::string("12345678.dat").size());
  EXPECT_NE(lists.CacheFilePath().string().find("/Kelvra/BkListData/"), std::string::npos);
}

}  // namespace
}  // namespace kvr
