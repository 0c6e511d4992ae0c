// The catalog on the real documents and eligibility rules: a candidate's rule file is fetched
// on a worker while the loop keeps turning.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/headless_loop.h"
#include "offers/document_catalog.h"
#include "support/net_fixture.h"
#include "support/temp_dir.h"
#include "support/update_server.h"

namespace kvr {
namespace {

using test::TempDir;
using test::UpdateServer;

// The catalog must wait for the slow rule file through waitRound, and roundsWhileFetching counts
// only rounds after the server has logged the request, proving the loop turned during the fetch.
TEST(DocumentCatalogTest, RuleFileIsFetchedWhileTheLoopTurns) {
  TempDir root;
  // A rule file that matches nothing, sent slowly.
  test::writeFileBytes(root / "rules.ini",
                       "[P_Nobody]\r\nDisplayName='x'\r\n" + std::string(1500, ';') + "\r\n");
  UpdateServer server({.root = root.path(), .faults = "/rules.ini rate 1000\n"});
  test::NetFixture net;
  HttpContext& http = net.http();
  HeadlessLoop loop;
  int roundsWhileFetching = 0;
  CatalogWaiting waiting;
  // The rule file is fetched on the HTTP context's background worker, not on the thread that runs
  // the loop.
  waiting.runInBackground = [&http](std::function<void()> work) {
    return http.runInBackground(std::move(work));
  };
  waiting.waitRound = [&] {
    loop.processPending();
    // processPending keeps the loop's queued work moving in every round of the wait.
    if (!server.requestDumps().empty()) ++roundsWhileFetching;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  TInstallJSONHelper documents;
  DocumentOfferCatalog catalog(documents, DetectionContext{*net.machine, &http, {}, {}},
                               std::move(waiting));

  OfferConfig config;
  ASSERT_TRUE(config.load("[A]\r\nChk_arch=0\r\nChk_av=" + server.url("/rules.ini") +
                              "\r\n[B]\r\nChk_arch=0\r\nChk_ver_min=9\r\n",
                          1252));
  OfferCandidate a{&config, "A", "KVR", "4.0.0.1", ""};
  EXPECT_TRUE(catalog.isNeedRecommend(a));
  EXPECT_GT(roundsWhileFetching, 0);
  EXPECT_FALSE(server.requestDumps().empty());
  OfferCandidate b{&config, "B", "KVR", "4.0.0.1", ""};
  EXPECT_FALSE(catalog.isNeedRecommend(b));
}

}  // namespace
}  // namespace kvr
