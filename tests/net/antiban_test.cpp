/*
 * Tests the AntiBan requests against two local servers on one port. When the first host fails or
 * gives an unusable reply, the same path is tried on each backup host, in the list's order, until
 * one answers. The backup list is read from the first server and keyed by purpose (update, stats);
 * a key without hosts gets only the one attempt. The log line each attempt writes is checked too.
 * On total failure the caller's output stays as it was.
 */
#include "net/hosts/antiban.h"

#include <future>

#include <gtest/gtest.h>

#include "base/text.h"
#include "support/net_fixture.h"
#include "support/server_helpers.h"

namespace kvr {
namespace {

using test::UpdateServer;

// Two real hosts on one port: the maker's server at 127.0.0.1 and a backup at 127.0.0.2; a
// second backup at 127.0.0.3 where nothing listens. The backup list lies on the first server.
class AntiBanTest : public ::testing::Test {
 protected:
  AntiBanTest() {
    test::writeFileBytes(rootA.path() / "store" / "list",
                         R"({"update":{"default":["127.0.0.3","127.0.0.2"]},)"
                         R"("stats":{"default":["127.0.0.2"]}})");
    // The first host's file is 100 bytes of 'a' and the backup's is "INFO-B", so the output shows
    // which host answered.
    test::writeFileBytes(rootA.path() / "dl" / "info.upt", std::string(100, 'a'));
    test::writeFileBytes(rootB.path() / "dl" / "info.upt", "INFO-B");
  }

  void start(const std::string& faultsA, const std::string& faultsB = "") {
    serverA = std::make_unique<UpdateServer>(
        test::UpdateServerOptions{.root = rootA.path(), .faults = faultsA});
    serverB = std::make_unique<UpdateServer>(
        test::UpdateServerOptions{.root = rootB.path(),
                                  .bind = "127.0.0.2",
                                  .faults = faultsB,
                                  .extraArgs = {"--port", std::to_string(serverA->port())}});
    // The backup list is read from the first server's /store/ folder.
    net.settings.bakListStore1 = serverA->url("/store/");
    net.open();
  }

  // Builds the URL expected for a backup host: same port and path, with only the host swapped.
  std::string urlOn(const std::string& host, const std::string& path) const {
    return "http://" + host + ":" + std::to_string(serverA->port()) + path;
  }

  test::TempDir rootA;
  test::TempDir rootB;
  std::unique_ptr<UpdateServer> serverA;
  std::unique_ptr<UpdateServer> serverB;
  test::NetFixture net;
};

TEST_F(AntiBanTest, BackupHostsAreTriedInOrder) {
  start("/dl/info.upt status 503");
  std::string out = "old";
  // The first host answers 503, the dead backup fails, and the second backup gives INFO-B.
  ASSERT_TRUE(AntiBanHttpGetStream(*net.context, serverA->url("/dl/info.upt"), out, "update"));
  EXPECT_EQ(out, "INFO-B");
  // One log line per attempt, in the order tried.
  EXPECT_EQ(
      net.logStartingWith("AntiBanHttpGetStream"),
      (std::vector<std::string>{
          "AntiBanHttpGetStream get ret:" + serverA->url("/dl/info.upt"),
          "AntiBanHttpGetStream use bak " + urlOn("127.0.0.3", "/dl/info.upt") + " get ret:0",
          "AntiBanHttpGetStream use bak " + urlOn("127.0.0.2", "/dl/info.upt") + " get ret:6"}));
  EXPECT_EQ(serverB->waitForRequests(1).size(), 1u);
}

TEST_F(AntiBanTest, UnusableRepliesGoOnToTheBackups) {
  const struct {
    const char* name;
    std::string faultsA;
    // An optional reply check. When it rejects a reply, the request moves on to the backups as it
    // does after a network failure. The last case shows this with a check that accepts only
    // "INFO-B".
    ReplyCheck check;
  } cases[] = {
      {"reset after part of the file", "/dl/info.upt reset-after 10", {}},
      {"stall", "/dl/info.upt stall-after 10", {}},
      {"error page", "/dl/info.upt status 404", {}},
      {"check refuses", "", [](const std::string& reply) { return reply == "INFO-B"; }},
  };
  // Each case starts its servers afresh; the short request timeout keeps the stall case quick.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    net.settings.requestTimeout = std::chrono::milliseconds(500);
    start(c.faultsA);
    std::string out;
    EXPECT_TRUE(
        AntiBanHttpGetStream(*net.context, serverA->url("/dl/info.upt"), out, "update", c.check));
    EXPECT_EQ(out, "INFO-B");
  }
}

// A URL whose host is written "LocalHost" still falls back to the backup hosts.
TEST_F(AntiBanTest, HostInAnotherLetterCaseStillReachesTheBackups) {
  start("/dl/info.upt status 503");
  std::string out;
  ASSERT_TRUE(
      AntiBanHttpGetStream(*net.context, urlOn("LocalHost", "/dl/info.upt"), out, "update"));
  EXPECT_EQ(out, "INFO-B");
}

TEST_F(AntiBanTest, NothingUsableLeavesTheOutputAlone) {
  // Both real hosts fail, so no attempt is usable.
  start("/dl/info.upt status 503", "/dl/info.upt status 500");
  std::string out = "kept";
  EXPECT_FALSE(AntiBanHttpGetStream(*net.context, serverA->url("/dl/info.upt"), out, "update"));
  EXPECT_EQ(out, "kept");
  std::string data = "kept";
  EXPECT_FALSE(AntiBanHttpGetData(*net.context, serverA->url("/dl/info.upt"), "update", &data));
  EXPECT_EQ(data, "kept");
  // A key without hosts: just the one attempt.
  EXPECT_FALSE(AntiBanHttpGetStream(*net.context, serverA->url("/dl/info.upt"), out, "none"));
  // Two "use bak" lines in all: the "none" key made no backup attempt.
  EXPECT_TRUE(net.logStartingWith("AntiBanHttpGetStream use bak").size() == 2);
}

TEST_F(AntiBanTest, GetDataGivesUtf16Text) {
  test::writeFileBytes(rootA.path() / "t.txt", "Gr\xC3\xBC\xC3\x9F");  // Grüß
  start("");
  std::string data;
  ASSERT_TRUE(AntiBanHttpGetData(*net.context, serverA->url("/t.txt"), "update", &data));
  // The UTF-8 reply comes back converted into UTF-16 little-endian bytes.
  EXPECT_EQ(data, encodeUtf16Le("Gr\xC3\xBC\xC3\x9F"));
  EXPECT_EQ(net.logStartingWith("AntiBanHttpGetData"),
            std::vector<std::string>{"AntiBanHttpGetData get ret:" + serverA->url("/t.txt")});
}

TEST_F(AntiBanTest, PostFormGoesToTheBackupWhenTheReplyIsAPage) {
  // The first host answers the post with an HTML page, which does not count as success. The form
  // therefore goes on to the backup, whose JSON reply does count.
  start("/stats.php reply <html><body>success</body></html>", "/stats.php reply {\"result\":true}");
  ASSERT_TRUE(
      AntiBanHttpPostForm(*net.context, serverA->url("/stats.php"), "a=1\r\nb=x y", "stats", true));
  const auto dumpsA = test::waitForDumps(*serverA, 2);  // the list and the post
  const auto dumpsB = test::waitForDumps(*serverB, 1);
  ASSERT_EQ(dumpsB.size(), 1u);
  EXPECT_EQ(dumpsB[0].at("method"), "POST");
  EXPECT_EQ(dumpsB[0].at("body"), "a=1&b=x+y");
  EXPECT_EQ(dumpsA.at(0).at("body"), "a=1&b=x+y");
  EXPECT_EQ(net.logStartingWith("AntiBanHttpPostStream"),
            (std::vector<std::string>{"AntiBanHttpPostStream post " + serverA->url("/stats.php") +
                                          " ret:<html><body>success</body></html>",
                                      "AntiBanHttpPostStream use bak " +
                                          urlOn("127.0.0.2", "/stats.php") +
                                          " post ret:{\"result\":true}"}));
}

// With false as the fifth argument the post goes to the background, and its check runs on a thread
// other than the caller's.
TEST_F(AntiBanTest, AsynchronousPostRunsItsCheckOnItsOwnThread) {
  start("", "/stats.php reply {\"result\":true}");
  std::promise<std::thread::id> checked;
  auto checkedOn = checked.get_future();
  std::string body = "x=1";
  ASSERT_TRUE(AntiBanHttpPostStream(*net.context, serverA->url("/stats.php"), body, "stats", false,
                                    [&checked](const std::string& reply) {
                                      checked.set_value(std::this_thread::get_id());
                                      return IsSuccessReply(reply);
                                    }));
  body = "changed";  // the post has its own copy
  ASSERT_NE(checkedOn.get(), std::this_thread::get_id());
  // Waits for the background post to finish before the backup's dumps are read.
  net.context->waitForBackgroundWork();
  const auto dumps = test::waitForDumps(*serverB, 1);
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(dumps[0].at("body"), "x=1");
}

}  // namespace
}  // namespace kvr
