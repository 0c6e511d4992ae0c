// The transfer engine against the real update server: layout on the wire, resume, stalls,
// pause, faults of the server and of the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <thread>

#include "engine_fixture.h"
#include "net/engine/part_layout.h"
#include "support/server_helpers.h"

namespace kvr {
namespace {

using test::EngineFixture;
using test::UpdateServer;

class EngineTransfer : public EngineFixture {};

std::vector<std::string> sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

// The part requests of a log. The probe is dropped by the engine once its headers are in, and
// the server logs it only when it notices, which may come after a part: never rely on its place.
// Records what the engine says about the order its parts go out in.
class OrderRecordingSink final : public StoredBytesSink {
 public:
  void stored(std::int64_t, std::string_view) override {}
  void changed(std::int64_t) override {}
  void prefixStored(std::int64_t) override {}
  void partsInFileOrder(bool inOrder) override { said.push_back(inOrder); }
  std::vector<bool> said;  // written on the loop's thread, read after the run
};

std::vector<test::LoggedRequest> rangedRequests(std::vector<test::LoggedRequest> requests) {
  std::erase_if(requests, [](const test::LoggedRequest& request) { return request.range == "-"; });
  return requests;
}

TEST_F(EngineTransfer, DownloadsInTheLayoutsParts) {
  serve(test::patternBytes(100000));
  UpdateServer server({.root = root.path()});
  auto engine = launch(server.url("/setup.exe"));
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(events.done.front(), std::make_pair(200, std::string("OK")));
  EXPECT_EQ(targetBytes(), source);
  EXPECT_EQ(engine->partCount(), 4);
  EXPECT_EQ(engine->contiguousPrefix(), 100000);
  EXPECT_EQ(engine->stats().TotalCount, 100000);
  EXPECT_DOUBLE_EQ(engine->stats().PercentDone, 100.0);

  const auto requests = server.waitForRequests(5);
  ASSERT_EQ(requests.size(), 5u);
  const auto parts = rangedRequests(requests);
  ASSERT_EQ(parts.size(), 4u);  // and the probe
  std::vector<std::string> ranges;
  for (const auto& part : parts) {
    ranges.push_back(part.range);
    EXPECT_EQ(part.status, 206);
  }
  EXPECT_EQ(sorted(ranges), sorted({"bytes=0-25000", "bytes=25001-50001", "bytes=50002-75002",
                                    "bytes=75003-100000"}));
  for (const auto& request : requests) EXPECT_EQ(request.version, "HTTP/1.0");
  // The finished state file records every part as complete (saved in the background;
  // SaveStatus waits for that save).
  engine->SaveStatus();
  std::string problem;
  const auto state = ReadDownloadStateFile(statePath(), problem);
  ASSERT_TRUE(state) << problem;
  for (const auto& part : state->parts) EXPECT_TRUE(part.done());
}

TEST_F(EngineTransfer, SegmentsGoOutInFileOrderOverTheOwnersConnections) {
  serve(test::patternBytes(4 * 1024 * 1024 + 5, 8));
  auto order = std::make_shared<OrderRecordingSink>();
  sink = order;
  UpdateServer server({.root = root.path()});
  auto engine = launch(server.url("/setup.exe"));
  ASSERT_TRUE(runUntilDone());
  // A hash following the file may hold back a writer far ahead: the others will catch up.
  EXPECT_EQ(order->said, std::vector<bool>{true});
  EXPECT_EQ(targetBytes(), source);
  EXPECT_EQ(engine->partCount(), 4);  // connections
  const auto length = static_cast<std::int64_t>(source.size());
  const int segments = SegmentCount(length, 4);
  ASSERT_GT(segments, 4);
  const auto layout = ComputePartLayout(length, segments);
  const auto requests = rangedRequests(server.waitForRequests(1 + segments));
  ASSERT_EQ(requests.size(), static_cast<std::size_t>(segments));
  std::vector<bool> seen(layout.size(), false);
  for (std::size_t answered = 0; answered < requests.size(); ++answered) {
    const auto segment = std::find_if(layout.begin(), layout.end(), [&](const PartRange& range) {
      return requests[answered].range ==
             "bytes=" + std::to_string(range.start) + "-" + std::to_string(range.end);
    });
    ASSERT_NE(segment, layout.end()) << requests[answered].range;
    const auto index = static_cast<std::size_t>(segment - layout.begin());
    EXPECT_FALSE(seen[index]) << "asked twice: " << requests[answered].range;
    seen[index] = true;
    // Segment i goes out only once i - 3 others are done: taken in order, four at a time.
    EXPECT_LE(index, answered + 3) << requests[answered].range;
  }
  // The state file keeps one section per segment.
  engine->SaveStatus();
  std::string problem;
  const auto state = ReadDownloadStateFile(statePath(), problem);
  ASSERT_TRUE(state) << problem;
  EXPECT_EQ(state->parts.size(), layout.size());
}

// A probe slower than the fine limit (here: any probe) marks a long link, where every segment's
// new connection would cost a handshake and a slow start: one part per connection.
TEST_F(EngineTransfer, ALongLinkGetsOnePartPerConnection) {
  fineSegmentRoundTrip = std::chrono::milliseconds(0);
  serve(test::patternBytes(4 * 1024 * 1024 + 5, 8));
  auto order = std::make_shared<OrderRecordingSink>();
  sink = order;
  UpdateServer server({.root = root.path()});
  auto engine = launch(server.url("/setup.exe"));
  ASSERT_TRUE(runUntilDone());
  // Each connection has its own stretch, ahead of the first by design: never held back for it.
  EXPECT_EQ(order->said, std::vector<bool>{false});
  EXPECT_EQ(targetBytes(), source);
  std::vector<std::string> ranges;
  for (const auto& request : rangedRequests(server.waitForRequests(5))) {
    ranges.push_back(request.range);
  }
  std::vector<std::string> expected;
  for (const PartRange& part : ComputePartLayout(static_cast<std::int64_t>(source.size()), 4)) {
    expected.push_back("bytes=" + std::to_string(part.start) + "-" + std::to_string(part.end));
  }
  EXPECT_EQ(sorted(ranges), sorted(expected));
}

TEST_F(EngineTransfer, AStateFileOfTheFixedLayoutStillResumes) {
  serve(test::patternBytes(4 * 1024 * 1024 + 5, 9));
  UpdateServer server({.root = root.path()});
  const std::string url = server.url("/setup.exe");
  const auto quarters = ComputePartLayout(static_cast<std::int64_t>(source.size()), 4);
  // Written by a transfer that cut the file in quarters: part 0 complete, part 1 with 1000
  // bytes, part 2 with none, part 3 complete.
  prepareResume(url, 4, {quarters[0].length(), 1000, 0, quarters[3].length()});
  auto engine = launch(url, test::Launch::kStartKeeping);
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(targetBytes(), source);
  const auto requests = rangedRequests(server.waitForRequests(3));
  ASSERT_EQ(requests.size(), 2u);
  const auto range = [](std::int64_t from, std::int64_t to) {
    return "bytes=" + std::to_string(from) + "-" + std::to_string(to);
  };
  EXPECT_EQ(sorted({requests[0].range, requests[1].range}),
            sorted({range(quarters[1].start + 1000, quarters[1].end),
                    range(quarters[2].start, quarters[2].end)}));
  engine->SaveStatus();
  std::string problem;
  const auto state = ReadDownloadStateFile(statePath(), problem);
  ASSERT_TRUE(state) << problem;
  EXPECT_EQ(state->parts.size(), 4u);
}

TEST_F(EngineTransfer, EventsComeFromTheLoopSoAHandlerMayDestroyTheEngine) {
  serve(test::patternBytes(100000, 19));
  UpdateServer server({.root = root.path()});
  auto engine = makeEngine(server.url("/setup.exe"));
  engine->settings.PartCount = 0;
  EXPECT_THROW(engine->Start(), std::out_of_range);
  engine->settings.PartCount = 4;
  engine->settings.StateFileName.clear();
  EXPECT_THROW(engine->Pause(), std::runtime_error);
  EXPECT_THROW(engine->Resume(), std::runtime_error);
  engine->settings.StateFileName = statePath().string();

  attachTarget(*engine);
  engine->Start();
  // Nothing is delivered from inside the call.
  EXPECT_EQ(events.statsEvents, 0);
  EXPECT_TRUE(events.log.empty());

  // The first completion restarts the transfer the way the controller does: the old engine
  // is destroyed from inside its own event and a new one takes over.
  std::unique_ptr<TMultipartHttpDownloader> next;
  int restarts = 0;
  engine->OnRequestDone = [&](int code, const std::string& text) {
    events.done.emplace_back(code, text);
    if (restarts++ > 0) return;
    engine.reset();
    next = makeEngine(server.url("/setup.exe"));
    attachTarget(*next, true);
    next->OnShowStats = [&] { next.reset(); };  // and this one goes at its first statistics
    next->Start();
  };
  ASSERT_TRUE(
      loop.runUntil([&] { return !engine && restarts == 1 && !next; }, std::chrono::seconds(30)));
  // Late results of both engines find nobody and are dropped.
  loop.runUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(events.done.size(), 1u);
  EXPECT_EQ(targetBytes(), source);
}

TEST_F(EngineTransfer, OnePartWhenRangesCannotHelpTable) {
  const struct {
    const char* what;
    std::size_t size;
    std::string faults;
    std::int64_t resumeFrom;  // bytes already stored by an earlier single-part run
    std::string range;
    int status;
  } cases[] = {
      {"no Accept-Ranges", 100000, "/setup.exe ignore-ranges\n", 0, "bytes=0-100000", 200},
      // The whole file comes again and is stored from its start.
      {"no Accept-Ranges, resumed", 100000, "/setup.exe ignore-ranges\n", 500, "bytes=500-100000",
       200},
      {"under 1024 bytes", 1000, "", 0, "bytes=0-1000", 206},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    events = {};
    serve(test::patternBytes(c.size, 7));
    UpdateServer server({.root = root.path(), .faults = c.faults});
    if (c.resumeFrom > 0) prepareResume(server.url("/setup.exe"), 1, {c.resumeFrom});
    auto engine = launch(server.url("/setup.exe"),
                         c.resumeFrom > 0 ? test::Launch::kStartKeeping : test::Launch::kStart);
    ASSERT_TRUE(runUntilDone());
    EXPECT_EQ(events.done.front().first, 200);
    EXPECT_EQ(engine->partCount(), 1);
    EXPECT_EQ(targetBytes(), source);
    const auto parts = rangedRequests(server.waitForRequests(2));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].range, c.range);
    EXPECT_EQ(parts[0].status, c.status);
    std::filesystem::remove(statePath());
  }
}

TEST_F(EngineTransfer, ResumeFetchesOnlyTheMissingRanges) {
  serve(test::patternBytes(100000, 3));
  UpdateServer server({.root = root.path()});
  const std::string url = server.url("/setup.exe");
  // Part 0 one byte short of its inclusive end, part 1 with 1000 bytes, part 2 with none, part 3
  // complete (the last part ends at the length itself).
  prepareResume(url, 4, {25000, 1000, 0, 24997});
  auto engine = launch(url, test::Launch::kStartKeeping);
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(events.done.front(), std::make_pair(200, std::string("OK")));
  EXPECT_EQ(targetBytes(), source);
  const auto requests = rangedRequests(server.waitForRequests(4));
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(sorted({requests[0].range, requests[1].range, requests[2].range}),
            sorted({"bytes=25000-25000", "bytes=26001-50001", "bytes=50002-75002"}));

  // A fresh engine told to resume goes straight to the missing ranges, without a probe. The
  // first one goes first: its final state save, made in the background after the end, must not
  // land on the state file written here.
  engine.reset();
  events = {};
  prepareResume(url, 4, {25001, 25001, 25001, 100});
  auto second = launch("", test::Launch::kResumeKeeping);
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(events.done.front().first, 200);
  EXPECT_EQ(targetBytes(), source);
  EXPECT_EQ(second->settings.URL, url);
  const auto all = server.waitForRequests(5);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[4].range, "bytes=75103-100000");
}

TEST_F(EngineTransfer, AResumedCompleteFileIsReportedComplete) {
  serve(test::patternBytes(100000, 4));
  UpdateServer server({.root = root.path()});
  const std::string url = server.url("/setup.exe");
  prepareResume(url, 4, {25001, 25001, 25001, 24997});

  auto started = launch(url, test::Launch::kStartKeeping);
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(events.done.front(),
            std::make_pair(200, std::string("Check the last time download finished")));

  events = {};
  auto resumed = launch(url, test::Launch::kResumeKeeping);
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(events.done.front(),
            std::make_pair(200, std::string("Check the last time download finished")));
  EXPECT_EQ(targetBytes(), source);
  // Only the first engine's probe reached the server; no part was asked for.
  EXPECT_EQ(server.waitForRequests(1).size(), 1u);
}

TEST_F(EngineTransfer, AStateFileThatDoesNotFitStartsOverTable) {
  const struct {
    const char* what;
    std::string stateText;  // empty: a good state file for a 99000-byte version
  } cases[] = {
      {"another length", ""},
      {"count beyond its part",
       "[GLOBAL]\r\nUrl=http://127.0.0.1/setup.exe\r\nContentLength=100500\r\nPartCount=4\r\n"
       "[PART_0]\r\nStartOffset=0\r\nEndOffset=25125\r\nDataCount=900000\r\nURL=http://a/b\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    events = {};
    serve(test::patternBytes(99000, 5));
    const std::string old = source;
    UpdateServer server({.root = root.path()});
    const std::string url = server.url("/setup.exe");
    prepareResume(url, 4, {20000, 20000, 20000, 20000});
    serve(test::patternBytes(100500, 6));  // the server has a new version now
    if (!c.stateText.empty()) test::writeFileBytes(statePath(), c.stateText);
    // Leftovers of the old file lie beyond the new length too.
    test::writeFileBytes(targetPath(), old + std::string(5000, 'x'));
    auto engine = launch(url, test::Launch::kStartKeeping);
    ASSERT_TRUE(runUntilDone());
    EXPECT_EQ(events.done.front().first, 200);
    EXPECT_EQ(targetBytes(), source);
    const auto ranges = rangesRequested(server, 5);
    EXPECT_EQ(sorted(ranges), sorted({"-", "bytes=0-25125", "bytes=25126-50251",
                                      "bytes=50252-75377", "bytes=75378-100500"}));
  }
}

TEST_F(EngineTransfer, AStallFiresOnTimeOutOnceAfterTheStateIsSaved) {
  serve(test::patternBytes(400000, 8));
  UpdateServer server({.root = root.path(), .faults = "/setup.exe stall-after 30000\n"});
  auto engine = makeEngine(server.url("/setup.exe"));
  engine->settings.TimeOut = 1;
  attachTarget(*engine);
  engine->Start();
  ASSERT_TRUE(loop.runUntil([&] { return events.timeOuts > 0; }, std::chrono::seconds(30)));
  EXPECT_TRUE(engine->abortFlag());
  // Nothing else comes but the abort's own completion.
  loop.runUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(events.timeOuts, 1);
  ASSERT_EQ(events.done.size(), 1u);
  EXPECT_EQ(events.done.front().first, engine_code::kAborted);

  ASSERT_FALSE(events.stateAtTimeOut.empty());
  expectStateTruthful(events.stateAtTimeOut);
  std::string problem;
  const auto state = ParseDownloadState(events.stateAtTimeOut, problem);
  ASSERT_TRUE(state) << problem;
  for (const auto& part : state->parts) EXPECT_EQ(part.DataCount, 30000);
}

TEST_F(EngineTransfer, AStallBeforeThePartsExistKeepsTheStateFile) {
  serve(test::patternBytes(100000, 20));
  UpdateServer server({.root = root.path(), .faults = "/setup.exe stall-after 0\n"});
  const std::string url = server.url("/setup.exe");
  prepareResume(url, 4, {5000, 6000, 7000, 8000});
  const std::string good = test::readFileBytes(statePath());
  auto engine = makeEngine(url);
  engine->settings.TimeOut = 1;
  attachTarget(*engine, true);
  engine->Start();
  engine->SaveStatus();
  ASSERT_TRUE(loop.runUntil([&] { return events.timeOuts > 0; }, std::chrono::seconds(30)));
  engine->AbortAndSaveStatus();
  EXPECT_EQ(test::readFileBytes(statePath()), good);
}

TEST_F(EngineTransfer, PauseSavesAndResumeFinishes) {
  serve(test::patternBytes(1000000, 9));
  UpdateServer server({.root = root.path(), .faults = "/setup.exe rate 150000\n"});
  auto engine = launch(server.url("/setup.exe"));
  ASSERT_NO_FATAL_FAILURE(pauseAfter(*engine, 100000));
  EXPECT_EQ(events.done.front(), std::make_pair(204, std::string("Transfert paused")));
  EXPECT_TRUE(engine->pauseFlag());
  const std::string saved = test::readFileBytes(statePath());
  expectStateTruthful(saved);
  std::string problem;
  const auto state = ParseDownloadState(saved, problem);
  ASSERT_TRUE(state) << problem;
  EXPECT_GT(state->downloadedSize(), 100000);
  EXPECT_LT(state->downloadedSize(), 1000000);

  attachTarget(*engine, true);
  engine->Resume();
  ASSERT_TRUE(runUntilDone(2));
  EXPECT_EQ(events.done.back(), std::make_pair(200, std::string("OK")));
  EXPECT_EQ(targetBytes(), source);
}

TEST_F(EngineTransfer, ErrorPagesNeverReachTheFile) {
  serve(test::patternBytes(100000, 10));
  UpdateServer server({.root = root.path(), .faults = "/setup.exe status 500 fail-times 3\n"});
  const std::string url = server.url("/setup.exe");
  prepareResume(url, 4, {0, 0, 0, 0});
  auto engine = launch(url, test::Launch::kResumeKeeping);
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(events.done.front().first, 200);
  EXPECT_EQ(targetBytes(), source);
  const auto requests = server.waitForRequests(7);
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const auto& r) { return r.status == 500; }),
            3);
}

TEST_F(EngineTransfer, IgnoredRangesAreReportedAndKeptOut) {
  serve(test::patternBytes(100000, 11));
  UpdateServer server({.root = root.path(), .faults = "/setup.exe ignore-ranges\n"});
  const std::string url = server.url("/setup.exe");
  prepareResume(url, 4, {100, 100, 100, 100});
  const std::string before = targetBytes();
  auto engine = launch(url, test::Launch::kResumeKeeping);
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(events.done.front().first, engine_code::kRangesIgnored);
  EXPECT_EQ(targetBytes(), before);
  expectStateTruthful(test::readFileBytes(statePath()));
}

TEST_F(EngineTransfer, UpgradeRequiredIsAnsweredOnce) {
  serve(test::patternBytes(100000, 12));
  {
    UpdateServer server({.root = root.path(), .faults = "/setup.exe upgrade-http10\n"});
    auto engine = launch(server.url("/setup.exe"));
    ASSERT_TRUE(runUntilDone());
    EXPECT_EQ(events.done.front().first, 200);
    EXPECT_EQ(targetBytes(), source);
    const auto requests = server.waitForRequests(6);
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].status, 426);
    EXPECT_EQ(requests[0].version, "HTTP/1.0");
    for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i].version, "HTTP/1.1");
  }
  events = {};
  UpdateServer always({.root = root.path(), .faults = "/setup.exe status 426\n"});
  auto engine = launch(always.url("/setup.exe"));
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(events.done.front(), std::make_pair(426, std::string("Upgrade Required")));
  loop.runUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(always.waitForRequests(2).size(), 2u);
}

TEST_F(EngineTransfer, ProbeFailuresAreReportedTable) {
  serve(test::patternBytes(5000, 13));
  UpdateServer server({.root = root.path(), .faults = "/nolength.exe no-length\n"});
  test::writeFileBytes(root.path() / "nolength.exe", "abc");
  const struct {
    std::string url;
    int code;
    std::string text;
  } cases[] = {
      {server.url("/missing.exe"), 404, "Not Found"},
      {server.url("/nolength.exe"), engine_code::kNoLength, "No content length"},
      {"http://127.0.0.1:9/setup.exe", 10061, "Download failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    events = {};
    auto engine = launch(c.url);
    ASSERT_TRUE(runUntilDone());
    EXPECT_EQ(events.done.front(), std::make_pair(c.code, c.text));
    EXPECT_EQ(targetBytes(), "");
    EXPECT_FALSE(std::filesystem::exists(statePath()));
  }
}

TEST_F(EngineTransfer, RequestsGoDirectOrThroughTheGivenProxy) {
  serve(test::patternBytes(3000, 18));
  UpdateServer server({.root = root.path()});
  // A proxy of the environment must not be used.
  setenv("http_proxy", "http://127.0.0.1:9", 1);
  auto direct = makeEngine(server.url("/setup.exe"));
  direct->settings.NoStateFile = true;
  attachTarget(*direct);
  direct->Start();
  const bool finished = runUntilDone();
  unsetenv("http_proxy");
  ASSERT_TRUE(finished);
  EXPECT_EQ(events.done.front().first, 200);
  const auto dumps = test::waitForDumps(server, 5);
  ASSERT_EQ(dumps.size(), 5u);
  const auto headers = test::headersOf(dumps.front());
  EXPECT_EQ(headers.at("User-Agent"), "Mozilla/4.0");
  EXPECT_EQ(headers.at("Accept"), "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
  EXPECT_EQ(headers.at("Accept-Language"), "en-US");
  EXPECT_EQ(targetBytes(), source);
  EXPECT_FALSE(std::filesystem::exists(statePath()));

  // Through a proxy (played by the server, which sees the absolute address) with credentials.
  events = {};
  auto proxied = makeEngine("http://update.kelvra.invalid/setup.exe");
  proxied->settings.Proxy = "127.0.0.1";
  proxied->settings.ProxyPort = std::to_string(server.port());
  proxied->settings.ProxyUsername = "user";
  proxied->settings.ProxyPassword = "secret";
  proxied->settings.ProxyAuth = ProxyAuthKind::Basic;
  attachTarget(*proxied);
  proxied->Start();
  ASSERT_TRUE(runUntilDone());
  const auto seen = test::waitForDumps(server, 6).at(5);
  EXPECT_EQ(seen.at("target"), "http://update.kelvra.invalid/setup.exe");
  EXPECT_EQ(test::headersOf(seen).at("Proxy-Authorization"), "Basic dXNlcjpzZWNyZXQ=");
}

TEST_F(EngineTransfer, FollowsARedirectToHttpsWithTheMachinesCa) {
  serve(test::patternBytes(200000, 14));
  UpdateServer secure({.root = root.path(), .tls = true});
  UpdateServer plain(
      {.root = root.path(), .faults = "/setup.exe redirect " + secure.url("/setup.exe") + "\n"});
  config.extraCaBundle = secure.caFile().string();
  auto engine = launch(plain.url("/setup.exe"));
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(events.done.front().first, 200);
  EXPECT_EQ(targetBytes(), source);
  EXPECT_EQ(engine->settings.URL, secure.url("/setup.exe"));
  // The probe was redirected once; every part went straight to the final address.
  EXPECT_EQ(plain.waitForRequests(1).size(), 1u);
  EXPECT_EQ(rangesRequested(secure, 5).size(), 5u);
  std::string problem;
  const auto state = ReadDownloadStateFile(statePath(), problem);
  ASSERT_TRUE(state) << problem;
  EXPECT_EQ(state->Url, secure.url("/setup.exe"));
}

TEST_F(EngineTransfer, AFailedWriteFailsTheDownloadAndClaimsNothingUnwritten) {
  serve(test::patternBytes(400000, 15));
  UpdateServer server({.root = root.path()});
  auto engine = makeEngine(server.url("/setup.exe"));
  attachTarget(*engine);
  target->failWritesAfter(150000);
  engine->Start();
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(events.done.front().first, engine_code::kWriteFailed);
  EXPECT_LE(engine->stats().TotalCount, 150000);
  const std::string saved = test::readFileBytes(statePath());
  expectStateTruthful(saved);
  std::string problem;
  EXPECT_LE(ParseDownloadState(saved, problem)->downloadedSize(), 150000);
}

// A process killed at any moment finds a state file that claims only what is on disk, and the
// next run fetches only what is missing.
TEST_F(EngineTransfer, StateIsKeptWhileDataArrives) {
  serve(test::patternBytes(1000000, 16));
  UpdateServer server({.root = root.path(), .faults = "/setup.exe rate 150000\n"});
  const std::string url = server.url("/setup.exe");
  std::string midway;
  {
    auto engine = launch(url);
    ASSERT_TRUE(loop.runUntil(
        [&] {
          if (!std::filesystem::exists(statePath())) return false;
          std::string problem;
          const auto state = ParseDownloadState(test::readFileBytes(statePath()), problem);
          return state && state->downloadedSize() > 200000;
        },
        std::chrono::seconds(30)));
    midway = test::readFileBytes(statePath());
    expectStateTruthful(midway);
    const std::int64_t prefix = engine->contiguousPrefix();
    EXPECT_GT(prefix, 0);
    EXPECT_EQ(targetBytes().substr(0, static_cast<std::size_t>(prefix)),
              source.substr(0, static_cast<std::size_t>(prefix)));
    EXPECT_TRUE(events.done.empty());
  }  // gone without a word: no pause, no stop
  target.reset();
  // The server logs the dropped exchanges once it notices: the probe and four parts.
  const std::size_t before = server.waitForRequests(5).size();

  const std::string latest = test::readFileBytes(statePath());
  expectStateTruthful(latest);
  std::string problem;
  const auto state = ParseDownloadState(latest, problem);
  ASSERT_TRUE(state) << problem;
  auto engine = launch(url, test::Launch::kStartKeeping);
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(events.done.front().first, 200);
  EXPECT_EQ(targetBytes(), source);
  // Every part asked again starts at least where the state file said it stood.
  const auto requests = server.waitForRequests(before + 1);
  for (std::size_t i = before + 1; i < requests.size(); ++i) {
    const std::string& range = requests[i].range;
    ASSERT_EQ(range.rfind("bytes=", 0), 0u) << range;
    const std::int64_t from = std::stoll(range.substr(6));
    bool atOrAfterSaved = false;
    for (const auto& part : state->parts) {
      if (from >= part.range.start + part.DataCount && from <= part.range.end) {
        atOrAfterSaved = true;
      }
    }
    EXPECT_TRUE(atOrAfterSaved) << range;
  }
}

TEST_F(EngineTransfer, OffsetsBeyondFourGibibytes) {
  const std::int64_t length = (std::int64_t{5} << 30) + 100000;
  const std::string tail = test::patternBytes(50000, 17);
  {
    // A sparse file on the server with known bytes at its end.
    TargetFile served(root.path() / "setup.exe", TargetFile::Mode::CreateTruncate);
    std::error_code error;
    ASSERT_TRUE(served.truncate(length, error));
    ASSERT_TRUE(served.writeAt(length - 50000, tail, error));
  }
  UpdateServer server({.root = root.path()});
  const std::string url = server.url("/setup.exe");
  DownloadState state;
  state.Url = url;
  state.ContentLength = length;
  const auto layout = ComputePartLayout(length, 2);
  state.parts.push_back({layout[0], layout[0].length(), url});
  state.parts.push_back({layout[1], layout[1].length() - 50000, url});
  test::writeFileBytes(statePath(), FormatDownloadState(state));
  {
    TargetFile sparse(targetPath(), TargetFile::Mode::CreateTruncate);
    std::error_code error;
    ASSERT_TRUE(sparse.truncate(length - 50000, error));
  }
  auto engine = makeEngine(url, 2);
  engine->settings.DownloadConfigMD5.clear();
  attachTarget(*engine, true);
  engine->Start();
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(events.done.front().first, 200);
  const auto requests = rangedRequests(server.waitForRequests(2));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].range,
            "bytes=" + std::to_string(length - 50000) + "-" + std::to_string(length));
  std::string got(50000, '\0');
  ASSERT_EQ(target->readAt(length - 50000, got.data(), got.size()), got.size());
  EXPECT_EQ(got, tail);
  EXPECT_EQ(target->size(), length);
}

}  // namespace
}  // namespace kvr
