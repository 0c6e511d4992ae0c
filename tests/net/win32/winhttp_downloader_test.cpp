// The download controller over the WinHTTP transfer engine, against the host's local update
// servers: a download in parts verified by its MD5, and a server that ignores ranges, after which
// the controller goes on over one connection.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/headless_loop.h"
#include "base/md5.h"
#include "local_servers.h"
#include "net/download/downloader.h"
#include "net/download/downloader_services.h"
#include "net/http/http_context.h"
#include "request_machine.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

class WinHttpDownloaderTest : public ::testing::Test {
 protected:
  // Skips the whole test when the fixture's ports file cannot be read. source is the file both
  // served URLs must deliver byte for byte.
  void SetUp() override {
    if (!findServers(servers)) {
      GTEST_SKIP() << "the local update servers are not running (CTest fixture net_servers)";
    }
    source = test::readFileBytes(servers.folder / "root" / "parts.bin");
    context = std::make_unique<HttpContext>(machine, settings);
  }

  // The watchdog, restart and state-save intervals are shortened to 200, 20 and 100 ms. With
  // CheckMD5 on and ExpectedMD5 taken from source, a wrong byte ends the download with a failure
  // rather than a success.
  std::unique_ptr<TDownloader> makeDownloader() {
    MultipartTimings timings;
    timings.watchdogInterval = std::chrono::milliseconds(200);
    timings.restartDelay = std::chrono::milliseconds(20);
    timings.stateSaveInterval = std::chrono::milliseconds(100);
    auto downloader = std::make_unique<TDownloader>(
        loop, MachineDownloaderServices(loop, *context, DownloaderPaths::kLocal, timings));
    downloader->CheckMD5 = true;
    downloader->ExpectedMD5 = Md5Hex(source);
    // Each finish notification appends one (finished, code) pair, and runToOutcome waits on this
    // list.
    downloader->OnFinished = [this](bool finished, int code, int, const std::string&) {
      results.emplace_back(finished, code);
    };
    return downloader;
  }

  void runToOutcome() {
    // An ASSERT inside this helper only leaves the helper. After a 60 s timeout the test goes on,
    // and the empty results then fail the next comparison.
    ASSERT_TRUE(loop.runUntil([this] { return !results.empty(); }, std::chrono::seconds(60)));
  }

  Servers servers;
  test::RequestMachine machine{"de-DE"};
  HttpSettings settings;
  std::unique_ptr<HttpContext> context;
  test::TempDir out;
  HeadlessLoop loop;
  std::string source;
  // out is declared before target, so its folder already exists when the path is built.
  std::string target = (out.path() / "KVR_Setup.exe").string();
  std::vector<std::pair<bool, int>> results;
};

TEST_F(WinHttpDownloaderTest, PartsVerifiedByTheirMd5) {
  auto downloader = makeDownloader();
  ASSERT_TRUE(downloader->Start(target, servers.url("/download-parts.bin")));
  runToOutcome();
  // Exactly one notification, with finished true and code 0, is expected. A second call would make
  // the comparison fail.
  ASSERT_EQ(results, (std::vector<std::pair<bool, int>>{{true, 0}}));
  EXPECT_EQ(downloader->GetContentLength(), static_cast<std::int64_t>(source.size()));
  downloader.reset();
  EXPECT_TRUE(test::readFileBytes(target) == source);
}

TEST_F(WinHttpDownloaderTest, AServerThatIgnoresRangesIsFinishedOverOneConnection) {
  auto downloader = makeDownloader();
  ASSERT_TRUE(downloader->Start(target, servers.url("/engine-noranges.bin")));
  runToOutcome();
  ASSERT_EQ(results, (std::vector<std::pair<bool, int>>{{true, 0}}));
  downloader.reset();
  EXPECT_TRUE(test::readFileBytes(target) == source);
}

}  // namespace
}  // namespace kvr
