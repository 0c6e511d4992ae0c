/*
 * Tests StatsClient::PostStats against a local UpdateServer whose faults file shapes each answer,
 * checking the requests the server logs, the stats records it stores and the result string the
 * client returns. Each test builds its server first, then calls fixture.open() so the client picks
 * up any changed settings; the last boolean of PostStats picks the backup-host transport over the
 * direct one. The parameterized suites cover the token/insert retry rules and how completions are
 * delivered. The last tests cover a backup host named in a list file, and HTTPS through a host
 * mapping.
 */
#include "stats/stats_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/headless_loop.h"
#include "stats/stats_fixture.h"
#include "support/server_helpers.h"
#include "support/temp_dir.h"
#include "support/update_server.h"

namespace kvr {
namespace {

using test::CompletionRecorder;
using test::StatsFixture;
using test::TempDir;
using test::UpdateServer;

// Paths the client must request once it has dropped the caller's query part; kToken and kInsert
// have the "METHOD target" form that requestsOf builds.
constexpr const char* kTokenTarget = "/stats/api.php?action=get-token";
constexpr const char* kInsertTarget = "/stats/api.php?action=insert";
const std::string kToken = "GET " + std::string(kTokenTarget);
const std::string kInsert = "POST " + std::string(kInsertTarget);
// The insert body expected byte for byte, so it only holds for token "T" and record "a=1&b=2" as
// used by the two fixed tests.
constexpr const char* kKnownAnswerBody =
    "data=n2y3SwDW%2fL9%2b%2bQGWsQ1wTG2BbrEOOHo07lWKOmbtNoZrDnFPiaCEJ3h1Zl10yNqi";
// The Accept header the direct transport puts on both the token and the insert request.
constexpr const char* kDefaultAccept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";

// "METHOD target" of the requests the server logged once there are count of them, sorted: the
// server writes each line after its answer, so two quick requests may be logged out of order.
std::vector<std::string> requestsOf(const UpdateServer& server, std::size_t count) {
  std::vector<std::string> lines;
  for (const test::LoggedRequest& request : server.waitForRequests(count)) {
    lines.push_back(request.method + " " + request.target);
  }
  // Sorting makes the comparison order-free; "GET ..." sorts before "POST ...", so {kToken,
  // kInsert} is already in sorted order and does not prove which request came first.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Takes its argument by value so a parameter's expected list can be sorted for comparison with
// requestsOf.
std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The dump of the one request with this method.
nlohmann::ordered_json dumpOf(const std::vector<nlohmann::ordered_json>& dumps,
                              const std::string& method) {
  for (const auto& dump : dumps) {
    if (dump.at("method") == method) return dump;
  }
  // Records the failure but still returns a dump with headers and body, so the caller's checks go
  // on reporting mismatches instead of stopping here.
  ADD_FAILURE() << "no " << method << " request";
  return {{"method", method}, {"headers", nlohmann::ordered_json::array()}, {"body", ""}};
}

class StatsClientTest : public testing::Test {
 protected:
  // The endpoint as callers give it: with a query part that the client must cut.
  std::string endpoint(const UpdateServer& server) const {
    // The server must see only kTokenTarget and kInsertTarget, never src or lang.
    return server.url("/stats/api.php?src=kvr4&lang=en");
  }

  TempDir root;
  StatsFixture fixture;
};

TEST_F(StatsClientTest, DirectPostSendsTheRecordAsTheServiceExpects) {
  // "--stats-token T" makes the server hand out "T", so the stored plaintext and the signed body
  // are fixed.
  UpdateServer server({.root = root.path(), .extraArgs = {"--stats-token", "T"}});
  StatsClient& client = fixture.open();
  std::string result = "unset";
  // Synchronous (third argument true), so result holds the outcome on return; the last false picks
  // the direct transport.
  client.PostStats("a=1&b=2", endpoint(server), true, result, false);
  EXPECT_EQ(result, "true");  // the service's own reply

  EXPECT_EQ(requestsOf(server, 2), (std::vector<std::string>{kToken, kInsert}));
  // The server's stored inserts: plaintext is the record as JSON with the token in "timestamp"
  // first, reply is what the service answered.
  const auto records = server.statsRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].at("plaintext"), R"({"timestamp":"T","a":"1","b":"2"})");
  EXPECT_EQ(records[0].at("reply"), "true");

  // Only what the plain client sends: HTTP/1.0, its User-Agent and Accept, no Accept-Language.
  const auto dumps = test::waitForDumps(server, 2);
  ASSERT_EQ(dumps.size(), 2u);
  const auto insert = dumpOf(dumps, "POST");
  EXPECT_EQ(insert.at("body"), kKnownAnswerBody);
  for (const auto& dump : dumps) {
    EXPECT_EQ(dump.at("version"), "HTTP/1.0");
    const auto headers = test::headersOf(dump);
    EXPECT_EQ(headers.count("Accept-Language"), 0u);
    EXPECT_EQ(headers.at("User-Agent"), "Mozilla/4.0");
    EXPECT_EQ(headers.at("Accept"), kDefaultAccept);
  }
  EXPECT_EQ(test::headersOf(insert).at("Content-Type"), "application/x-www-form-urlencoded");
  // The token request is a GET with no body, so it carries no Content-Type.
  EXPECT_EQ(test::headersOf(dumpOf(dumps, "GET")).count("Content-Type"), 0u);

  // Lines the client logged through the fixture's log hook.
  const auto log = fixture.log();
  EXPECT_NE(
      std::find(log.begin(), log.end(),
                "Signed_Body:n2y3SwDW/L9++QGWsQ1wTG2BbrEOOHo07lWKOmbtNoZrDnFPiaCEJ3h1Zl10yNqi"),
      log.end());
}

TEST_F(StatsClientTest, BackupHostPostGoesThroughTheRequestLayer) {
  UpdateServer server({.root = root.path(), .extraArgs = {"--stats-token", "T"}});
  StatsClient& client = fixture.open();
  std::string result;
  client.PostStats("a=1&b=2", endpoint(server), true, result, true);
  // The request layer reports its own success string here, not the service's reply "true" that the
  // record below holds.
  EXPECT_EQ(result, "ture");

  EXPECT_EQ(requestsOf(server, 2), (std::vector<std::string>{kToken, kInsert}));
  const auto records = server.statsRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].at("plaintext"), R"({"timestamp":"T","a":"1","b":"2"})");
  const auto dumps = test::waitForDumps(server, 2);
  ASSERT_EQ(dumps.size(), 2u);
  EXPECT_EQ(dumpOf(dumps, "POST").at("body"), kKnownAnswerBody);
  // en-US matches the user locale of the fixture's machine.
  EXPECT_EQ(test::headersOf(dumpOf(dumps, "GET")).at("Accept-Language"),
            "en-US");  // the wrappers' settings
}

// The faults file the server applies, the requests it then sees and the post's result.
struct SequenceCase {
  const char* name;
  bool useBackupHosts;
  std::string faults;
  std::vector<std::string> requests;
  std::string result;
  // Empty when the server stored no record for the post.
  std::vector<std::string> loggedReplies;  // the stats log's "reply" of each record
};

class StatsSequenceTest : public StatsClientTest,
                          public testing::WithParamInterface<SequenceCase> {};

TEST_P(StatsSequenceTest, RequestsAndResult) {
  const SequenceCase& c = GetParam();
  // Faults lines match a target pattern, optionally apply only to the first n requests
  // (fail-times), then give a reply body or an HTTP status.
  UpdateServer server({.root = root.path(), .faults = c.faults});
  StatsClient& client = fixture.open();
  std::string result;
  client.PostStats("a=1", endpoint(server), true, result, c.useBackupHosts);
  EXPECT_EQ(result, c.result);
  // The expected count also tells requestsOf how many requests to wait for.
  EXPECT_EQ(requestsOf(server, c.requests.size()), sorted(c.requests));
  std::vector<std::string> replies;
  for (const auto& record : server.statsRecords()) replies.push_back(record.at("reply"));
  EXPECT_EQ(replies, c.loggedReplies);
}

// An HTML page the server serves in place of the service's answer.
const char* const kPage = "<HTML><body>Service busy</body></HTML>";

// Taken together: the direct transport repeats token and insert once after "false6" (any case),
// asks for a token twice, returns any other insert reply as it is, and gives "falseP" on an insert
// error status; the backup-host transport never repeats, refuses a page as a token and gives
// "false0" on each failure shown.
INSTANTIATE_TEST_SUITE_P(
    Faults, StatsSequenceTest,
    testing::Values(
        SequenceCase{"Accepted", false, "", {kToken, kInsert}, "true", {"true"}},
        // A token the service did not hand out makes it answer "false6": one repeat.
        SequenceCase{"RepeatOnceAfterFalse6",
                     false,
                     "*action=get-token* fail-times 1 reply forged\n",
                     {kToken, kInsert, kToken, kInsert},
                     "true",
                     {"false6", "true"}},
        SequenceCase{"NoThirdAttempt",
                     false,
                     "*action=insert* reply FALSE6\n",
                     {kToken, kInsert, kToken, kInsert},
                     "FALSE6",
                     {}},
        // On the backup-host transport "false6" is simply not accepted.
        SequenceCase{"BackupHostsDoNotRepeat",
                     true,
                     "*action=insert* reply false6\n",
                     {kToken, kInsert},
                     "false0",
                     {}},
        SequenceCase{"NoTokenTwiceMeansNoInsert",
                     false,
                     "*action=get-token* status 500\n",
                     {kToken, kToken},
                     "false0",
                     {}},
        SequenceCase{"SecondTokenRequestSucceeds",
                     false,
                     "*action=get-token* fail-times 1 status 503\n",
                     {kToken, kToken, kInsert},
                     "true",
                     {"true"}},
        SequenceCase{"BackupHostsRejectAPageAsToken",
                     true,
                     std::string("*action=get-token* reply ") + kPage + "\n",
                     {kToken, kToken},
                     "false0",
                     {}},
        // The direct transport takes the page as the token; the service does not know it.
        SequenceCase{"DirectTakesAPageAsToken",
                     false,
                     std::string("*action=get-token* reply ") + kPage + "\n",
                     {kToken, kInsert, kToken, kInsert},
                     "false6",
                     {"false6", "false6"}},
        SequenceCase{"DirectInsertFails",
                     false,
                     "*action=insert* status 500\n",
                     {kToken, kInsert},
                     "falseP",
                     {}},
        SequenceCase{"DirectReturnsTheReplyAsItIs",
                     false,
                     std::string("*action=insert* reply ") + kPage + "\n",
                     {kToken, kInsert},
                     kPage,
                     {}},
        SequenceCase{"BackupInsertRefused",
                     true,
                     "*action=insert* status 500\n",
                     {kToken, kInsert},
                     "false0",
                     {}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

// However the post ends, its completion comes exactly once, on the worker thread.
struct CompletionCase {
  const char* name;
  bool useBackupHosts;
  // Down uses a URL nobody listens on, Stalls never answers, AnswersHtml replies kPage to every
  // request.
  enum class Server { Down, Stalls, AnswersHtml } server;
  std::string result;
};

class StatsCompletionTest : public StatsClientTest,
                            public testing::WithParamInterface<CompletionCase> {};

TEST_P(StatsCompletionTest, ComesExactlyOnce) {
  const CompletionCase& c = GetParam();
  std::string faults;
  // A pattern of "*" with stall-after 0 stalls every request before any answer.
  if (c.server == CompletionCase::Server::Stalls) faults = "* stall-after 0\n";
  if (c.server == CompletionCase::Server::AnswersHtml) faults = std::string("* reply ") + kPage;
  // The stall outlasts both timeouts below, so each post ends by timing out and not by the server
  // giving up.
  UpdateServer server({.root = root.path(), .faults = faults, .stallLimitSeconds = 60});
  // The stalled requests end at these limits (the stall itself lasts a minute).
  fixture.clientSettings.directTimeout = std::chrono::milliseconds(300);
  fixture.settings.requestTimeout = std::chrono::milliseconds(300);
  StatsClient& client = fixture.open();
  CompletionRecorder recorder;
  client.SetCompletionHandler(recorder.handler());

  // kDeadUrl is refused at once, so Down ends without waiting for any timeout.
  const std::string url =
      c.server == CompletionCase::Server::Down ? test::kDeadUrl : endpoint(server);
  std::string result = "unset";
  // Asynchronous (third argument false): PostStats returns before the post ends.
  client.PostStats("a=1", url, false, result, c.useBackupHosts);
  EXPECT_EQ(result, "false0");  // an asynchronous post leaves the initial value
  ASSERT_TRUE(recorder.waitForCall());
  fixture.close();  // waits for the worker; nothing can come after this

  const auto calls = recorder.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].requestKind, "post");
  // Failures do not show in errorCode; only result tells the outcomes apart.
  EXPECT_EQ(calls[0].errorCode, 0);
  EXPECT_EQ(calls[0].result, c.result);
  // The handler ran on a thread other than the test's, which is the worker's.
  EXPECT_NE(recorder.threads()[0], std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, StatsCompletionTest,
    testing::Values(
        CompletionCase{"DownDirect", false, CompletionCase::Server::Down, "false0"},
        CompletionCase{"DownBackupHosts", true, CompletionCase::Server::Down, "false0"},
        CompletionCase{"StallsDirect", false, CompletionCase::Server::Stalls, "false0"},
        CompletionCase{"StallsBackupHosts", true, CompletionCase::Server::Stalls, "false0"},
        CompletionCase{"HtmlDirect", false, CompletionCase::Server::AnswersHtml, kPage},
        CompletionCase{"HtmlBackupHosts", true, CompletionCase::Server::AnswersHtml, "false0"}),
    [](const testing::TestParamInfo<CompletionCase>& info) {
      // Each case's name becomes the test name, so names must be unique identifiers.
      return std::string(info.param.name);
    });

// The handler in force when a post starts is the one it calls, even if a new one is set meanwhile.
TEST_F(StatsClientTest, APostKeepsTheHandlerItStartedWith) {
  UpdateServer server({.root = root.path()});
  StatsClient& client = fixture.open();
  CompletionRecorder first;
  CompletionRecorder second;
  client.SetCompletionHandler(first.handler());
  std::string result;
  client.PostStats("a=1", endpoint(server), false, result, false);
  client.SetCompletionHandler(second.handler());  // while the first post may still run
  ASSERT_TRUE(first.waitForCall());
  fixture.close();
  // One call to the first handler and none to the second, counted after close so no late call can
  // be missed.
  EXPECT_EQ(first.calls().size(), 1u);
  EXPECT_TRUE(second.calls().empty());
}

TEST_F(StatsClientTest, CompletionCanBeDeliveredThroughTheLoop) {
  UpdateServer server({.root = root.path(), .extraArgs = {"--stats-token", "T"}});
  StatsClient& client = fixture.open();
  HeadlessLoop loop;
  CompletionRecorder recorder;
  // With a loop given, completions are queued to it and run only when the loop runs.
  client.SetCompletionHandler(recorder.handler(), &loop);

  // Synchronous: the handler waits for the loop even though the post has ended.
  std::string result;
  client.PostStats("a=1", endpoint(server), true, result, false);
  EXPECT_EQ(result, "true");
  // The post has ended, but the loop has not been run yet, so the queued call has not happened.
  EXPECT_TRUE(recorder.calls().empty());
  EXPECT_TRUE(
      loop.runUntil([&] { return recorder.calls().size() == 1; }, std::chrono::seconds(30)));

  // Asynchronous: it runs on the loop's thread, not on the worker.
  client.PostStats("b=2", endpoint(server), false, result, false);
  // runUntil runs the loop on this thread until the second call arrives or 30 seconds pass.
  EXPECT_TRUE(
      loop.runUntil([&] { return recorder.calls().size() == 2; }, std::chrono::seconds(30)));
  fixture.close();
  // Runs any call queued before close, so the count of two below also shows that no extra call was
  // queued.
  loop.processPending();
  const auto calls = recorder.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].result, "true");
  // Both calls ran on the loop, that is on the test thread.
  for (const std::thread::id thread : recorder.threads()) {
    EXPECT_EQ(thread, std::this_thread::get_id());
  }
}

TEST_F(StatsClientTest, BackupHostTakesOverFromABlockedServer) {
  TempDir backupRoot;
  // A second loopback address, so the backup can be told apart from the blocked server.
  UpdateServer backup(
      {.root = backupRoot.path(), .bind = "127.0.0.2", .extraArgs = {"--stats-token", "T"}});
  std::filesystem::create_directories(root.path() / "store1");
  // The list that names the backup as the default stats host; the blocked server serves it from
  // its own root.
  test::writeFileBytes(
      root.path() / "store1" / "list",
      R"({"stats":{"default":["127.0.0.2:)" + std::to_string(backup.port()) + R"("]}})");
  // Only /stats/ targets get the page; /store1/list is still served normally.
  UpdateServer blocked({.root = root.path(), .faults = std::string("/stats/* reply ") + kPage});
  fixture.settings.bakListStore1 = blocked.url("/store1/");
  StatsClient& client = fixture.open();

  std::string result;
  // Backup-host transport: the page from the blocked endpoint sends the post to the host in the
  // list.
  client.PostStats("a=1", endpoint(blocked), true, result, true);
  EXPECT_EQ(result, "ture");
  EXPECT_EQ(requestsOf(backup, 2), (std::vector<std::string>{kToken, kInsert}));
  const auto records = backup.statsRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].at("plaintext"), R"({"timestamp":"T","a":"1"})");
}

TEST_F(StatsClientTest, BuiltInHostOverHttps) {
  UpdateServer server({.root = root.path(),
                       .tls = true,
                       .tlsHosts = {"stats.kelvra.com"},
                       .extraArgs = {"--stats-token", "T"}});
  // Maps the built-in host name to the local TLS server, whose certificate is trusted through its
  // CA file.
  fixture.config.hosts["stats.kelvra.com"] = "127.0.0.1:" + std::to_string(server.port());
  fixture.config.extraCaBundle = server.caFile();
  StatsClient& client = fixture.open();
  for (const bool useBackupHosts : {false, true}) {
    std::string result;
    // An upper-case scheme and a query part, which both transports must handle.
    client.PostStats("a=1", "HTTPS://stats.kelvra.com/stats/api.php?x=1", true, result,
                     useBackupHosts);
    EXPECT_EQ(result, useBackupHosts ? "ture" : "true");
  }
  // One stored record for each transport.
  EXPECT_EQ(server.statsRecords().size(), 2u);
}

}  // namespace
}  // namespace kvr
