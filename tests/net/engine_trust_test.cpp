// What the engine believes before it keeps bytes: a state file only for its own URL, version and
// an intact target; replies only of the version being stored; a disk with room for the rest; a
// target that is a regular file. Everything else starts over from byte 0 or fails at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "engine_fixture.h"
#include "net/engine/part_layout.h"

namespace kvr {
namespace {

using test::EngineFixture;
using test::UpdateServer;

class EngineTrust : public EngineFixture {
 protected:
  void clearRun() {
    events = {};
    target.reset();
    std::filesystem::remove(statePath());
    std::filesystem::remove(targetPath());
  }

  std::vector<std::string> sortedRanges(const UpdateServer& server, std::size_t expected) {
    auto ranges = rangesRequested(server, expected);
    std::sort(ranges.begin(), ranges.end());
    return ranges;
  }

  bool loggedStartOver() const {
    return std::any_of(events.log.begin(), events.log.end(), [](const std::string& line) {
      return line.rfind("Starting over from byte 0", 0) == 0;
    });
  }
};

// The ranges of a fetch of 100000 bytes from byte 0 in four parts, with its probe.
const std::vector<std::string> kWholeFetch = {"-", "bytes=0-25000", "bytes=25001-50001",
                                              "bytes=50002-75002", "bytes=75003-100000"};

TEST_F(EngineTrust, AStateFileResumesOnlyItsOwnUrlAndAnIntactTargetTable) {
  enum class Damage { kOtherUrl, kCutShort, kAppended };
  const struct {
    const char* what;
    Damage damage;
    bool resume;  // a fresh engine told to resume, else a start with a probe
  } cases[] = {
      {"another URL of the same length", Damage::kOtherUrl, false},
      {"another URL of the same length, resumed", Damage::kOtherUrl, true},
      {"target cut short between runs", Damage::kCutShort, false},
      {"target cut short between runs, resumed", Damage::kCutShort, true},
      {"bytes appended to the target", Damage::kAppended, false},
      {"bytes appended to the target, resumed", Damage::kAppended, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearRun();
    serve(test::patternBytes(100000, 21));
    UpdateServer server({.root = root.path()});
    const std::string url = server.url("/setup.exe");
    if (c.damage == Damage::kOtherUrl) {
      // Another file of the same length was being fetched into the same target.
      const std::string wanted = source;
      source = test::patternBytes(100000, 22);
      test::writeFileBytes(root.path() / "other.exe", source);
      prepareResume(server.url("/other.exe"), 4, {20000, 20000, 20000, 20000});
      source = wanted;
    } else {
      prepareResume(url, 4, {20000, 20000, 20000, 20000});
    }
    if (c.damage == Damage::kCutShort) {
      std::filesystem::resize_file(targetPath(), 60000);  // parts 2 and 3 lose stored bytes
    } else if (c.damage == Damage::kAppended) {
      test::writeFileBytes(targetPath(), targetBytes() + "tail");
    }
    auto engine =
        launch(url, c.resume ? test::Launch::kResumeKeeping : test::Launch::kStartKeeping);
    ASSERT_TRUE(runUntilDone());
    EXPECT_EQ(events.done.front(), std::make_pair(200, std::string("OK")));
    EXPECT_EQ(targetBytes(), source);
    EXPECT_EQ(sortedRanges(server, 5), kWholeFetch);
  }
}

TEST_F(EngineTrust, ATargetChangedWhilePausedIsFetchedAnew) {
  serve(test::patternBytes(1000000, 23));
  // The first run is slow enough to be paused midway; the fresh start is not slowed.
  UpdateServer server({.root = root.path(), .faults = "/setup.exe fail-times 5 rate 150000\n"});
  auto engine = launch(server.url("/setup.exe"));
  ASSERT_NO_FATAL_FAILURE(pauseAfter(*engine, 100000));
  test::writeFileBytes(targetPath(), targetBytes() + std::string(1000000, 'x'));

  attachTarget(*engine, true);
  engine->Resume();
  ASSERT_TRUE(runUntilDone(2));
  EXPECT_EQ(events.done.back(), std::make_pair(200, std::string("OK")));
  EXPECT_TRUE(loggedStartOver());
  EXPECT_EQ(targetBytes(), source);
}

TEST_F(EngineTrust, TheVersionFetchedIsRecordedAndAResumeOfItContinues) {
  serve(test::patternBytes(100000, 24));
  UpdateServer server({.root = root.path()});
  const std::string url = server.url("/setup.exe");
  ResourceValidators recorded;
  {
    auto engine = launch(url);
    ASSERT_TRUE(runUntilDone());
    engine->SaveStatus();  // waits for the background save of the finished state
    std::string problem;
    const auto state = ReadDownloadStateFile(statePath(), problem);
    ASSERT_TRUE(state) << problem;
    recorded = state->validators;
    EXPECT_FALSE(recorded.etag.empty());
    EXPECT_FALSE(recorded.lastModified.empty());
  }
  const std::size_t before = server.waitForRequests(5).size();
  clearRun();
  prepareResume(url, 4, {20000, 25001, 0, 24997}, recorded);
  auto engine = launch(url, test::Launch::kStartKeeping);
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(events.done.front(), std::make_pair(200, std::string("OK")));
  EXPECT_EQ(targetBytes(), source);
  const auto requests = server.waitForRequests(before + 3);
  ASSERT_EQ(requests.size(), before + 3);
  std::vector<std::string> ranges{requests[before + 1].range, requests[before + 2].range};
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=20000-25000", "bytes=50002-75002"}));
}

// A file that is another version on the server than the bytes already stored (or than the
// probe saw) is never spliced into them: the transfer starts over and ends with one version.
TEST_F(EngineTrust, AnotherVersionOnTheServerStartsOverTable) {
  const ResourceValidators stale{"\"old-version\"", "Mon, 01 Jan 2001 00:00:00 GMT"};
  const struct {
    const char* what;
    std::size_t size;     // of the version the probe sees
    std::size_t newSize;  // of the version served later
    std::string faults;   // empty: the new version is served from the start
    bool resume;          // a fresh engine resumes a state file of the older version
  } cases[] = {
      {"state of an older version, started", 100000, 100000, "", false},
      {"state of an older version, resumed without a probe", 100000, 100000, "", true},
      // Two parts get the first version, two the second.
      {"changed while the parts are requested", 100000, 100000,
       "/setup.exe from-request 4 serve-file /v2.exe\n", false},
      {"changed to another length while the parts are requested", 100000, 120000,
       "/setup.exe from-request 4 serve-file /v2.exe\n", false},
      {"a one-part answer of another version and length", 1000, 1010,
       "/setup.exe from-request 2 serve-file /v2.exe ignore-ranges\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearRun();
    const std::string older = test::patternBytes(c.size, 25);
    const std::string newer = test::patternBytes(c.newSize, 26);
    const bool staleState = c.faults.empty();
    if (staleState) {
      serve(older);
    } else {
      serve(older);
      test::writeFileBytes(root.path() / "v2.exe", newer);
    }
    UpdateServer server({.root = root.path(), .faults = c.faults});
    const std::string url = server.url("/setup.exe");
    if (staleState) {
      // The target holds bytes of the older version; the server has the newer one now.
      prepareResume(url, 4, {20000, 20000, 20000, 20000}, stale);
      serve(newer);
    }
    auto engine = makeEngine(url);
    attachTarget(*engine, staleState);
    if (c.resume) {
      engine->Resume();
    } else {
      engine->Start();
    }
    ASSERT_TRUE(runUntilDone());
    EXPECT_EQ(events.done.front(), std::make_pair(200, std::string("OK")));
    EXPECT_EQ(targetBytes(), newer);
    // The state file names the version the target now holds.
    engine->SaveStatus();
    std::string problem;
    const auto state = ReadDownloadStateFile(statePath(), problem);
    ASSERT_TRUE(state) << problem;
    EXPECT_EQ(state->ContentLength, static_cast<std::int64_t>(newer.size()));
    EXPECT_FALSE(state->validators.etag.empty());
    EXPECT_TRUE(ValidatorsConflict(state->validators, stale));
  }
}

TEST_F(EngineTrust, ADiskWithoutRoomFailsBeforeAnyPartTable) {
  const struct {
    const char* what;
    bool resume;        // the target already holds all but the missing ranges
    std::int64_t free;  // what the file system says it has room for
    bool fits;
  } cases[] = {
      {"one byte short", false, 99999, false},
      {"exactly enough", false, 100000, true},
      {"a resume needs room only for what the target does not hold", true, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearRun();
    serve(test::patternBytes(100000, 27));
    UpdateServer server({.root = root.path()});
    const std::string url = server.url("/setup.exe");
    if (c.resume) prepareResume(url, 4, {20000, 20000, 20000, 20000});
    auto engine = makeEngine(url);
    attachTarget(*engine, c.resume);
    target->pretendFreeSpace(c.free);
    engine->Start();
    ASSERT_TRUE(runUntilDone());
    if (c.fits) {
      EXPECT_EQ(events.done.front().first, 200);
      EXPECT_EQ(targetBytes(), source);
      continue;
    }
    EXPECT_EQ(events.done.front(),
              std::make_pair(engine_code::kWriteFailed,
                             std::string("not enough space on the disk: need 100000 bytes, "
                                         "99999 free")));
    EXPECT_EQ(targetBytes(), "");
    // Only the probe reached the server.
    loop.runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(rangesRequested(server, 1), std::vector<std::string>{"-"});
  }
}

TEST_F(EngineTrust, AnEmptyFileIsFetchedTable) {
  const struct {
    const char* what;
    bool leftovers;  // the target and state file of an older, longer version lie there
  } cases[] = {{"fresh", false}, {"over an older version", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearRun();
    UpdateServer server({.root = root.path()});
    const std::string url = server.url("/setup.exe");
    if (c.leftovers) {
      serve(test::patternBytes(100000, 28));
      prepareResume(url, 4, {20000, 20000, 20000, 20000});
    }
    serve("");
    auto engine = launch(url, c.leftovers ? test::Launch::kStartKeeping : test::Launch::kStart);
    ASSERT_TRUE(runUntilDone());
    EXPECT_EQ(events.done.front(), std::make_pair(200, std::string("OK")));
    EXPECT_TRUE(std::filesystem::exists(targetPath()));
    EXPECT_EQ(targetBytes(), "");
    EXPECT_FALSE(std::filesystem::exists(statePath()));
    EXPECT_EQ(engine->stats().ContentLength, 0);
    EXPECT_EQ(rangesRequested(server, 1), std::vector<std::string>{"-"});
  }
}

TEST_F(EngineTrust, TheTargetIsARegularFileOrNothingTable) {
  const auto elsewhere = work.path() / "elsewhere.txt";
  const auto folder = work.path() / "folder.exe";
  const auto link = work.path() / "link.exe";
  const auto dangling = work.path() / "dangling.exe";
  const auto fifo = work.path() / "fifo.exe";
  test::writeFileBytes(elsewhere, "keep me");
  std::filesystem::create_directory(folder);
  std::filesystem::create_symlink(elsewhere, link);
  std::filesystem::create_symlink(work.path() / "nothing-here", dangling);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (const auto& path : {folder, link, dangling, fifo}) {
    for (const auto mode : {TargetFile::Mode::OpenExisting, TargetFile::Mode::CreateTruncate}) {
      SCOPED_TRACE(path.filename().string() +
                   (mode == TargetFile::Mode::OpenExisting ? " open" : " create"));
      EXPECT_THROW(TargetFile(path, mode), std::system_error);
    }
  }
  EXPECT_EQ(test::readFileBytes(elsewhere), "keep me");
  EXPECT_FALSE(std::filesystem::exists(work.path() / "nothing-here"));

  TargetFile file(work.path() / "plain.exe", TargetFile::Mode::CreateTruncate);
  std::error_code error;
  ASSERT_TRUE(file.writeAt(0, "abc", error));
  EXPECT_EQ(file.size(), 3);
  EXPECT_GT(file.allocatedSize(), 0);
  ASSERT_TRUE(file.freeSpace());
  EXPECT_GT(*file.freeSpace(), 0);
  file.pretendFreeSpace(5);
  EXPECT_EQ(file.freeSpace(), 5);
}

}  // namespace
}  // namespace kvr
