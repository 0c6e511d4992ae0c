// The statistics queries of the controller and their posts, read back from what the local
// update server decoded.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "offers/controller_fixture.h"
#include "offers/offer_stats.h"
#include "support/update_server.h"

namespace kvr {
namespace {

using test::ControllerFixture;
using test::TempDir;
using test::UpdateServer;

TEST(OfferQueryTest, KeysCodesAndPrefixes) {
  // Sections are split on ';' and empty parts dropped. The sort ignores case, since byte order
  // would put "Beta" before "alpha".
  EXPECT_EQ(OfferSectionKey("Beta;alpha;"), "alphaBeta");
  EXPECT_EQ(OfferSectionKey("Zulu;alpha;Mike"), "alphaMikeZulu");
  EXPECT_EQ(OfferSectionKey(""), "");
  // In these rows, names with no mapping, and the PT-PT variant, give "en". Case does not matter
  // for pt-br.
  for (const auto& [name, code] :
       std::vector<std::pair<std::string, std::string>>{{"German", "de"},
                                                        {"portuguese(pt-br)", "pt"},
                                                        {"Portuguese(PT-PT)", "en"},
                                                        {"Japanese", "jp"},
                                                        {"Serbian(Latin)", "en"}}) {
    EXPECT_EQ(OfferLanguageCode(name), code) << name;
  }
  EXPECT_EQ(OfferQueryPrefix("ins_w", "KVR", " 4.0.0.1 "), "app=ins_w_kvr4");
  EXPECT_EQ(OfferQueryPrefix("ins_aw", "KVR", "12"), "app=ins_aw_kvr12");
}

// Builds a record for the tables below. The install section defaults to "I" plus the section name.
OfferRecord offer(const std::string& section, bool picked, bool install,
                  const std::string& inst = "") {
  OfferRecord r;
  r.section = section;
  r.picked = picked;
  r.install = install;
  r.installSection = inst.empty() ? "I" + section : inst;
  return r;
}

struct QueryCase {
  const char* name;
  std::vector<OfferRecord> offers;
  bool pair;
  bool terminate;
  std::string query;
  std::vector<std::string> accepted;
};

// Cases print as their names (the test names carry them too).
void PrintTo(const QueryCase& c, std::ostream* out) {
  *out << c.name;
}

class OfferQueryTableTest : public testing::TestWithParam<QueryCase> {};

TEST_P(OfferQueryTableTest, BuildsTheQuery) {
  const QueryCase& c = GetParam();
  std::vector<const OfferRecord*> offers;
  for (const OfferRecord& r : c.offers) offers.push_back(&r);
  // The language "German" gives lan=de, as in the earlier language table.
  const OfferQuery q = BuildOfferQuery("app=ins_aw_kvr4", "German", offers, c.pair, c.terminate);
  EXPECT_EQ(q.text, c.query);
  EXPECT_EQ(q.acceptedSections, c.accepted);
}

// Traces: a pair's key is both sections sorted ("OfferAOfferB"). Pick and inst name the key when
// both offers are taken, but only the picked offer ("AB_pick_A") when one is taken. Accepted
// install sections keep the input order, B before A. With terminate set, inst and accepted
// sections are left out.
INSTANTIATE_TEST_SUITE_P(
    Tables, OfferQueryTableTest,
    testing::Values(
        QueryCase{"PairBothTakenAndInstalled",
                  {offer("OfferB", true, true), offer("OfferA", true, true)},
                  true,
                  false,
                  "app=ins_aw_kvr4&lan=de&OfferAOfferB_show=1&OfferAOfferB_pick_OfferAOfferB=1"
                  "&OfferAOfferB_inst_OfferAOfferB=1",
                  {"IOfferB", "IOfferA"}},
        QueryCase{"PairOnePicked",
                  {offer("B", false, false), offer("A", true, false)},
                  true,
                  false,
                  "app=ins_aw_kvr4&lan=de&AB_show=1&AB_pick_A=1",
                  {}},
        QueryCase{"SingleShownOnly",
                  {offer("A", false, false)},
                  false,
                  false,
                  "app=ins_aw_kvr4&lan=de&A_show=1",
                  {}},
        QueryCase{"SingleInstalled",
                  {offer("A", true, true)},
                  false,
                  false,
                  "app=ins_aw_kvr4&lan=de&A_show=1&A_pick=1&A_inst=1",
                  {"IA"}},
        // A cancel reports what was ticked, but installs and accepts nothing.
        QueryCase{"CancelAcceptsNothing",
                  {offer("A", true, true)},
                  false,
                  true,
                  "app=ins_aw_kvr4&lan=de&A_show=1&A_pick=1",
                  {}}),
    [](const testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

// Two welcome offers, W1 and W2, and one page offer, P, each with its own install section.
const std::string kPostConfig =
    "[Order]\nW_order=W1;W2\nAw_order=P\nShw_Style=s\n"
    "[W1]\nInst_section=InstW1\n[W2]\nInst_section=InstW2\n[P]\nShw_type=1\nInst_section=InstP\n";

// Through the token/cipher client: the server decodes each record. Two posts run at once; each
// completes exactly once, with its own terminate-after flag.
TEST(OfferPostTest, EachPostCompletesOnceWithItsOwnFlag) {
  TempDir root;
  // The stats token "T" is what appears as the timestamp in the decoded records below.
  UpdateServer server({.root = root.path(), .extraArgs = {"--stats-token", "T"}});
  ControllerFixture fixture;
  TProductRecommend& c = fixture.load(
      kPostConfig + "[Stat]\nStat_New_url=" + server.url("/stats/api.php?src=kvr") + "\n");
  ASSERT_TRUE(c.HasWelcomeOffers());
  // Only W1 is ticked, yet the welcome key covers both shown offers: W1W2.
  c.WelcomeOffers()[0]->picked = true;
  c.WelcomeOffers()[0]->install = true;
  c.PostWelcomeStat(false);
  ASSERT_NE(c.NextOfferPage(), nullptr);
  c.OfferPageAt(0)->single->picked = true;
  c.OfferPageAt(0)->single->install = true;
  // The page's post asks to end the run. Its query therefore drops P_inst and accepts nothing,
  // even though install is set.
  c.PostInstallingStat(true);

  ASSERT_TRUE(fixture.waitForPosts(2));
  // Runs on briefly after both posts arrive, so that a duplicate completion would show up in the
  // count.
  fixture.loop.runUntil([] { return false; }, std::chrono::milliseconds(200));
  ASSERT_EQ(fixture.posts.size(), 2u);
  EXPECT_EQ(fixture.processEnds, 1);
  for (const OfferPostDone& done : fixture.posts) {
    EXPECT_EQ(done.terminateAfter, !done.welcome) << done.query;
    EXPECT_EQ(done.result, "ture") << done.query;
    EXPECT_EQ(done.query, done.welcome
                              ? "app=ins_w_kvr4&lan=en&W1W2_show=1&W1W2_pick_W1=1&W1W2_inst_W1=1"
                              : "app=ins_aw_kvr4&lan=en&P_show=1&P_pick=1");
  }
  // Only the welcome offer was accepted: the page's post ended the run.
  EXPECT_EQ(c.AcceptedSections(), " \"InstW1\"");
  EXPECT_EQ(c.ShownHistory(), "W1;W2;P;");

  std::vector<std::string> records;
  for (const auto& record : server.statsRecords()) {
    // Keeps only the records the server answered with "true", and sorts them because the two posts
    // race.
    if (record.at("reply") == "true") records.push_back(record.at("plaintext"));
  }
  std::sort(records.begin(), records.end());

  EXPECT_EQ(records,
            (std::vector<std::string>{
                R"({"timestamp":"T","app":"ins_aw_kvr4","lan":"en","P_show":"1","P_pick":"1"})",
                R"({"timestamp":"T","app":"ins_w_kvr4","lan":"en","W1W2_show":"1",)"
                R"("W1W2_pick_W1":"1","W1W2_inst_W1":"1"})"}));
}

// Without the cipher endpoint the maker's product posts the query to Stat_url through the
// backup-host wrappers; a failed post still completes, and ends the run when asked.
TEST(OfferPostTest, PlainPostReachesStatUrlAndFailuresStillComplete) {
  // A plain Stat_url: the body must be the query exactly, and with terminate off the run is not
  // ended.
  TempDir root;
  UpdateServer server({.root = root.path()});
  ControllerFixture fixture;
  TProductRecommend& c = fixture.load(
      kPostConfig + "[Stat]\nStat_url=" + server.url("/multi_app.php?action=insert") + "\n");
  c.PostWelcomeStat(false);
  ASSERT_TRUE(fixture.waitForPosts(1));
  const auto dumps = server.requestDumps();
  ASSERT_FALSE(dumps.empty());
  EXPECT_EQ(dumps[0].at("method"), "POST");
  EXPECT_EQ(dumps[0].at("body"), "app=ins_w_kvr4&lan=en&W1W2_show=1");
  EXPECT_EQ(fixture.processEnds, 0);

  ControllerFixture dead;
  // With no [Stat] section, the posts go to the fixture's default URL, where nothing listens.
  TProductRecommend& d = dead.load(kPostConfig);  // Stat_url: nothing listens there
  d.PostWelcomeStat(true);
  ASSERT_TRUE(dead.waitForPosts(1));
  // The failed post still completes, reporting "false", and still ends the run because terminate
  // was asked.
  EXPECT_EQ(dead.posts[0].result, "false");
  EXPECT_EQ(dead.processEnds, 1);
}

// A cancel's post ends the run when it completes: it is bounded as a whole, and a stalled first
// host leaves the backup hosts their turn within that bound.
TEST(OfferPostTest, ACancelsPostReachesABackupHostWithinItsBound) {
  // The first server stalls every request. The backup answers the stats endpoint with true and
  // serves the host list naming itself.
  TempDir stalledRoot, backupRoot;
  UpdateServer stalled({.root = stalledRoot.path(), .faults = "/* stall-after 0\n"});
  UpdateServer backup({.root = backupRoot.path(), .faults = "/multi_app.php* reply true\n"});
  const std::string backupHost = "127.0.0.1:" + std::to_string(backup.port());
  test::writeFileBytes(backupRoot / "list-kelvra",
                       R"({"stats":{"default":[")" + backupHost + R"("]}})");
  ControllerFixture fixture;
  // The request timeout is longer than the 1500 ms budget, so only the budget can cut off the
  // stalled attempt.
  fixture.settings.requestTimeout = std::chrono::seconds(30);  // longer than the bound
  fixture.settings.bakListStore1 = backup.baseUrl() + "/";
  ProductRecommendServices services = fixture.services();
  services.terminatingPostBudget = std::chrono::milliseconds(1500);
  // The stats client is rebuilt after the settings change. The controller is constructed directly
  // so that it gets the shortened budget.
  fixture.stats = std::make_unique<StatsClient>(fixture.http());
  TProductRecommend c(services, "KVR", "English", "4.0.0.1");
  const auto file = fixture.files / "installer.upt";
  test::writeFileBytes(
      file, kPostConfig + "[Stat]\nStat_url=" + stalled.url("/multi_app.php?action=insert") + "\n");
  ASSERT_TRUE(c.LoadConfig(file));

  c.PostWelcomeStat(true);
  ASSERT_TRUE(fixture.waitForPosts(1));
  EXPECT_EQ(fixture.posts[0].result, "true");
  EXPECT_EQ(fixture.processEnds, 1);
  bool reachedBackup = false;
  for (const auto& dump : backup.requestDumps())
    if (dump.at("method") == "POST") reachedBackup = true;
  // At least one POST must have reached the backup within the budget.
  EXPECT_TRUE(reachedBackup);
}

// With no order lists there are no offers and no current page. Neither post sends anything or ends
// the run, even with terminate asked.
TEST(OfferPostTest, NothingToPostWithoutOffersOrPage) {
  ControllerFixture fixture;
  TProductRecommend& c = fixture.load("[Order]\nShw_Style=s\n");
  c.PostWelcomeStat(true);
  c.PostInstallingStat(true);
  // Runs whatever is already queued, so that a post scheduled by these calls would have been
  // recorded.
  fixture.loop.processPending();
  EXPECT_EQ(fixture.postCount(), 0u);
  EXPECT_EQ(fixture.processEnds, 0);
}

}  // namespace
}  // namespace kvr
