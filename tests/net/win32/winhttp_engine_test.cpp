// The transfer engine over the system's HTTP service, against the host's local update servers:
// parts in parallel that land byte-exact, a resume from a state file, a server that ignores
// ranges, a part reset mid-way, and a stall that the watchdog reports while the stalled requests
// are cancelled.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/headless_loop.h"
#include "local_servers.h"
#include "net/engine/download_state_file.h"
#include "net/engine/multipart_http_downloader.h"
#include "net/engine/part_layout.h"
#include "net/engine/target_file.h"
#include "net/http/http_context.h"
#include "net/http/http_request.h"
#include "request_machine.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

// The same value is set on every engine built here and written into every state file that
// prepareResume builds, so a resumed download and its state file always carry matching
// configuration checksums.
constexpr const char* kConfigMd5 = "0123456789abcdef0123456789abcdef";

// Each test gets a fresh temporary folder, loop and HTTP context; done collects every
// OnRequestDone report and timeOuts counts OnTimeOut calls, both filled only while the loop is
// run.
class WinHttpEngineTest : public ::testing::Test {
 protected:
  // Skips when findServers cannot find the local servers; otherwise it loads the reference bytes
  // that every byte-exact check below compares the target with.
  void SetUp() override {
    if (!findServers(servers)) {
      GTEST_SKIP() << "the local update servers are not running (CTest fixture net_servers)";
    }
    // The resume, cut and upgrade tests also compare their finished file with these bytes, so
    // those paths must serve the same content.
    source = test::readFileBytes(servers.folder / "root" / "parts.bin");
    context = std::make_unique<HttpContext>(machine, settings);
  }

  // Short timings let the watchdog tick every 200 ms and the state file be saved every 100 ms,
  // which keeps each test well inside runUntil's 60-second limit.
  std::unique_ptr<TMultipartHttpDownloader> makeEngine(const std::string& url, int parts = 4) {
    MultipartTimings timings;
    timings.watchdogInterval = std::chrono::milliseconds(200);
    timings.restartDelay = std::chrono::milliseconds(20);
    timings.stateSaveInterval = std::chrono::milliseconds(100);
    timings.partStallTime = std::chrono::seconds(60);      // stalls are the watchdog's here
    timings.fineSegmentRoundTrip = std::chrono::hours(1);  // the layout the tests count
    auto engine = std::make_unique<TMultipartHttpDownloader>(loop, *context, timings);
    engine->settings.URL = url;
    engine->settings.PartCount = parts;
    engine->settings.StateFileName = statePath().string();
    engine->settings.DownloadConfigMD5 = kConfigMd5;
    // Both callbacks capture this, so an engine must never outlive the fixture; every test resets
    // its engine before the fixture goes away.
    engine->OnRequestDone = [this](int code, const std::string& text) {
      done.emplace_back(code, text);
    };
    engine->OnTimeOut = [this] { ++timeOuts; };
    return engine;
  }

  // stallSeconds becomes settings.TimeOut; only the stall test lowers it, to 2 seconds.
  std::unique_ptr<TMultipartHttpDownloader> launch(const std::string& url, bool resume = false,
                                                   unsigned stallSeconds = 30) {
    auto engine = makeEngine(url);
    engine->settings.TimeOut = stallSeconds;
    // Resume opens the existing target so the bytes already there are kept, while a fresh start
    // truncates it to empty.
    target = std::make_unique<TargetFile>(
        targetPath(), resume ? TargetFile::Mode::OpenExisting : TargetFile::Mode::CreateTruncate);
    // The engine keeps a raw pointer to target, so target must be released only after the engine,
    // which is the order every test follows.
    engine->setFileStream(target.get());
    // Resume reads statePath as its starting point, while Start begins from settings.URL alone.
    if (resume) {
      engine->Resume();
    } else {
      engine->Start();
    }
    return engine;
  }

  // Returns false when 60 seconds pass before predicate holds; the tests wrap it in ASSERT_TRUE so
  // a hang fails instead of blocking.
  bool runUntil(const std::function<bool()>& predicate) {
    return loop.runUntil(predicate, std::chrono::seconds(60));
  }
  bool runUntilDone() {
    // Stops at the engine's first report; only done.front() is checked afterwards.
    return runUntil([&] { return !done.empty(); });
  }

  // A state file of four parts with counts bytes of each already in the target.
  void prepareResume(const std::string& url, const std::vector<std::int64_t>& counts) {
    DownloadState state;
    state.Url = url;
    state.DownloadConfigMD5 = kConfigMd5;
    state.ContentLength = static_cast<std::int64_t>(source.size());
    std::string onDisk(source.size(), '\0');
    // The layout has as many parts as counts has entries, and counts[i] bytes from the start of
    // part i are taken as already on disk. Example: {full0, 1000, 0, 0} writes all of part 0 and
    // the first 1000 bytes of part 1, leaving zeros elsewhere.
    const auto layout = ComputePartLayout(state.ContentLength, static_cast<int>(counts.size()));
    for (std::size_t i = 0; i < layout.size(); ++i) {
      // Each part record holds its range, the bytes already done and the address it came from.
      state.parts.push_back({layout[i], counts[i], url});
      const auto start = static_cast<std::size_t>(layout[i].start);
      const auto count = static_cast<std::size_t>(counts[i]);
      // replace overwrites count bytes in place, so the target keeps the full source length
      // whatever counts says.
      onDisk.replace(start, count, source.substr(start, count));
    }
    test::writeFileBytes(targetPath(), onDisk);
    test::writeFileBytes(statePath(), FormatDownloadState(state));
  }

  // The Range headers of the requests for target that reached the plain server.
  std::vector<std::string> rangesOf(const std::string& path, std::size_t count) {
    std::vector<std::string> ranges;
    for (const nlohmann::json& dump : servers.dumpsOf(path, count)) {
      for (const auto& header : dump["headers"]) {
        if (header[0] == "Range") ranges.push_back(header[1]);
      }
    }
    // Sorted so the comparison does not depend on the order in which the parallel requests reached
    // the server.
    std::sort(ranges.begin(), ranges.end());
    return ranges;
  }

  std::filesystem::path targetPath() const { return work.path() / "KVR_Setup.exe"; }
  // The state file sits beside the target under the target's name plus ".dat".
  std::filesystem::path statePath() const { return work.path() / "KVR_Setup.exe.dat"; }

  Servers servers;
  test::RequestMachine machine{"de-DE"};
  HttpSettings settings;
  std::unique_ptr<HttpContext> context;
  test::TempDir work;
  HeadlessLoop loop;
  std::string source;
  std::unique_ptr<TargetFile> target;
  std::vector<std::pair<int, std::string>> done;
  int timeOuts = 0;
};

TEST_F(WinHttpEngineTest, PartsInParallelLandByteExactWithTheEnginesHeaders) {
  const std::string url = servers.url("/parts.bin");
  auto engine = launch(url);
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(done.front(), std::make_pair(200, std::string("OK")));
  // The engine goes first because it points at target; only after both are gone is the file read
  // back.
  engine.reset();
  target.reset();
  EXPECT_TRUE(test::readFileBytes(targetPath()) == source);

  // The probe and one request per segment, each with exactly the engine's headers; four
  // connections take the layout's segments in turn.
  const auto length = static_cast<std::int64_t>(source.size());
  // The segment count comes from SegmentCount, not the part count: four connections may fetch more
  // segments than four, one request each.
  const auto layout = ComputePartLayout(length, SegmentCount(length, 4));
  // Because the Range values gathered from every dump must equal exactly the layout's ranges, the
  // probe can carry no Range header.
  const auto dumps = servers.dumpsOf("/parts.bin", 1 + layout.size());
  ASSERT_EQ(dumps.size(), 1 + layout.size());
  const std::string host = "127.0.0.1:" + std::to_string(servers.plainPort);
  std::vector<std::string> ranges;
  for (const nlohmann::json& dump : dumps) {
    EXPECT_EQ(dump["version"], "HTTP/1.0");
    std::map<std::string, std::string> headers;
    for (const auto& header : dump["headers"]) {
      // Range is set aside so that all other headers can be compared as one exact set, the same
      // for the probe and every segment request.
      if (header[0] == "Range") {
        ranges.push_back(header[1]);
      } else {
        headers[header[0]] = header[1];
      }
    }
    EXPECT_EQ(headers, (std::map<std::string, std::string>{{"Accept", kDefaultAccept},
                                                           {"Accept-Language", "de-DE"},
                                                           {"Host", host},
                                                           {"User-Agent", "Mozilla/4.0"}}));
  }
  std::vector<std::string> expected;
  for (const PartRange& part : layout) {
    // HTTP byte ranges are inclusive at both ends, so part.end is the index of the segment's last
    // byte.
    expected.push_back("bytes=" + std::to_string(part.start) + "-" + std::to_string(part.end));
  }
  std::sort(ranges.begin(), ranges.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ranges, expected);
}

TEST_F(WinHttpEngineTest, ResumeFetchesOnlyWhatTheStateFileLacks) {
  const std::string url = servers.url("/engine-resume.bin");
  const auto layout = ComputePartLayout(static_cast<std::int64_t>(source.size()), 4);
  // A done count equal to part 0's whole length marks that part complete.
  const std::int64_t full0 = layout[0].length();
  // Part 0 complete, part 1 half, parts 2 and 3 untouched.
  prepareResume(url, {full0, 1000, 0, 0});
  // The empty URL leaves the engine to take the address from the state file, which the later check
  // on settings.URL confirms.
  auto engine = launch("", /*resume=*/true);
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(done.front().first, 200);
  EXPECT_EQ(engine->settings.URL, url);
  engine.reset();
  target.reset();
  EXPECT_TRUE(test::readFileBytes(targetPath()) == source);
  // Part 0 is complete and gets no request; part 1 resumes 1000 bytes past its start, and parts 2
  // and 3 are asked for whole. Example: a part 1 starting at byte s asks for s+1000 through its
  // end.
  std::vector<std::string> expected = {
      "bytes=" + std::to_string(layout[1].start + 1000) + "-" + std::to_string(layout[1].end),
      "bytes=" + std::to_string(layout[2].start) + "-" + std::to_string(layout[2].end),
      "bytes=" + std::to_string(layout[3].start) + "-" + std::to_string(layout[3].end)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(rangesOf("/engine-resume.bin", 3), expected);
}

TEST_F(WinHttpEngineTest, IgnoredRangesAreReportedAndKeptOutOfTheFile) {
  const std::string url = servers.url("/engine-noranges.bin");
  // One hundred bytes of each part are on disk, so every request asks for a range the server then
  // answers in full.
  prepareResume(url, {100, 100, 100, 100});
  const std::string before = test::readFileBytes(targetPath());
  auto engine = launch(url, /*resume=*/true);
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(done.front().first, engine_code::kRangesIgnored);
  engine.reset();
  target.reset();
  // The file must be byte-for-byte what it was before the resume: nothing of a full-body reply to
  // a range request is written.
  EXPECT_TRUE(test::readFileBytes(targetPath()) == before);
}

TEST_F(WinHttpEngineTest, APartResetMidwayStartsAgainAndTheFileIsExact) {
  // The server resets one part's request after 100000 bytes; the service may call that a
  // normal end, the engine must not.
  auto engine = launch(servers.url("/engine-cut.bin"));
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(done.front(), std::make_pair(200, std::string("OK")));
  engine.reset();
  target.reset();
  EXPECT_TRUE(test::readFileBytes(targetPath()) == source);
  // The probe, every segment and the cut one asked again.
  const auto length = static_cast<std::int64_t>(source.size());
  // The probe, one request per segment and at least one repeat of the cut segment; EXPECT_GE
  // allows further repeats.
  const std::size_t requests = 2 + static_cast<std::size_t>(SegmentCount(length, 4));
  EXPECT_GE(servers.dumpsOf("/engine-cut.bin", requests).size(), requests);
}

TEST_F(WinHttpEngineTest, AStallIsReportedAndTheStalledRequestsAreDropped) {
  // A 2-second TimeOut lets the watchdog report the stall long before runUntil's limit.
  auto engine = launch(servers.url("/engine-stall.bin"), /*resume=*/false, /*stallSeconds=*/2);
  // Waiting for either a timeout or a result lets an unexpected early result end the wait and show
  // its text in the failure.
  ASSERT_TRUE(runUntil([&] { return timeOuts > 0 || !done.empty(); }));
  EXPECT_EQ(timeOuts, 1) << (done.empty() ? std::string() : done.front().second);
  // Dropping the engine ends its blocked requests at once rather than after the server's stall.
  const auto before = std::chrono::steady_clock::now();
  engine.reset();
  // The 20-second bound is what tells a cancelled request apart from one left to run out the
  // server's stall.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
}

TEST_F(WinHttpEngineTest, ProbeFailuresAreReportedTable) {
  const struct {
    std::string url;
    int code;
    std::string text;
  } cases[] = {
      {servers.url("/missing.bin"), 404, "Not Found"},
      {servers.url("/unsized.bin"), engine_code::kNoLength, "No content length"},
      {"http://127.0.0.1:9/setup.exe", 10061, "Download failed"},
  };
  // done is cleared for each case so that done.front() is that case's report and not an earlier
  // one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    done.clear();
    auto engine = launch(c.url);
    ASSERT_TRUE(runUntilDone());
    EXPECT_EQ(done.front(), std::make_pair(c.code, c.text));
    engine.reset();
    target.reset();
    // A failed probe leaves the truncated target empty: no byte is written before the download is
    // known to succeed.
    EXPECT_EQ(test::readFileBytes(targetPath()), "");
  }
}

TEST_F(WinHttpEngineTest, ThroughTheGivenProxyWithItsCredentials) {
  // The plain server plays the proxy: it sees the absolute address.
  const std::string url = "http://update.kelvra.invalid/engine-proxied.txt";
  // makeEngine is used instead of launch so the proxy settings are in place before Start.
  auto engine = makeEngine(url);
  engine->settings.Proxy = "127.0.0.1";
  engine->settings.ProxyPort = std::to_string(servers.plainPort);
  engine->settings.ProxyUsername = "user";
  engine->settings.ProxyPassword = "secret";
  engine->settings.ProxyAuth = ProxyAuthKind::Basic;
  target = std::make_unique<TargetFile>(targetPath(), TargetFile::Mode::CreateTruncate);
  engine->setFileStream(target.get());
  engine->Start();
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(done.front().first, 200);
  engine.reset();
  target.reset();
  EXPECT_EQ(test::readFileBytes(targetPath()), "hello");
  // The service names the default port in the address; either form reaches the same resource.
  const auto dumps = servers.dumpsOf(url, 1, "http://update.kelvra.invalid:80/engine-proxied.txt");
  ASSERT_FALSE(dumps.empty());
  std::string authorization;
  for (const auto& header : dumps.front()["headers"]) {
    if (header[0] == "Proxy-Authorization") authorization = header[1];
  }
  // The exact Basic value sent as Proxy-Authorization for the configured user and password.
  EXPECT_EQ(authorization, "Basic dXNlcjpzZWNyZXQ=");
}

TEST_F(WinHttpEngineTest, AnUpgradeRequiredIsAnsweredOverHttp11) {
  auto engine = launch(servers.url("/engine-upgrade.bin"));
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(done.front().first, 200);
  engine.reset();
  target.reset();
  EXPECT_TRUE(test::readFileBytes(targetPath()) == source);
  // The first request asks in HTTP/1.0 and is refused; every later one asks in HTTP/1.1.
  const auto length = static_cast<std::int64_t>(source.size());
  // The refused first request adds one to the usual probe-plus-segments count, since it is asked
  // again over HTTP/1.1.
  const std::size_t requests = 2 + static_cast<std::size_t>(SegmentCount(length, 4));
  const auto dumps = servers.dumpsOf("/engine-upgrade.bin", requests);
  ASSERT_EQ(dumps.size(), requests);
  EXPECT_EQ(dumps.front()["version"], "HTTP/1.0");
  for (std::size_t i = 1; i < dumps.size(); ++i) EXPECT_EQ(dumps[i]["version"], "HTTP/1.1");
}

TEST_F(WinHttpEngineTest, CertificatesAreCheckedAgainstTheSystemStore) {
  // The TLS server's test CA is in no system store.
  auto engine = launch(servers.tlsUrl("/parts.bin"));
  ASSERT_TRUE(runUntilDone());
  EXPECT_TRUE(isSecureFailure(done.front().first)) << done.front().first;
  engine.reset();
  target.reset();
  // The certificate failure comes before any body, so the target stays empty.
  EXPECT_EQ(test::readFileBytes(targetPath()), "");
}

TEST_F(WinHttpEngineTest, RedirectsAreFollowedAndThePartsUseTheFinalAddress) {
  auto engine = launch(servers.url("/hop1"));
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(done.front().first, 200);
  // After the redirect chain the engine's URL is the final address, which the part requests then
  // use.
  EXPECT_EQ(engine->settings.URL, servers.url("/a.txt"));
  engine.reset();
  target.reset();
  EXPECT_EQ(test::readFileBytes(targetPath()), "hello");
}

}  // namespace
}  // namespace kvr
