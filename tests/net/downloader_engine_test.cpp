// The download controller over the real transfer engine and the local update server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/headless_loop.h"
#include "net/download/downloader.h"
#include "net/download/downloader_services.h"
#include "net/engine/part_layout.h"
#include "net/http/http_context.h"
#include "package/verification.h"
#include "support/net_fixture.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"
#include "support/update_server.h"

namespace kvr {
namespace {

constexpr const char* kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";

using test::patternBytes;
using test::readFileBytes;
using test::TempDir;
using test::UpdateServer;
using test::writeFileBytes;

// What the target file plays: writeLimit >= 0 refuses bytes after that many; freeSpace, when set,
// is the room its disk reports.
struct TargetPlay {
  std::int64_t writeLimit = -1;
  std::optional<std::int64_t> freeSpace;
};

class DownloaderEngineTest : public ::testing::Test {
 protected:
  DownloaderEngineTest() {
    content = patternBytes(1024 * 1024 + 333, 5);
    writeFileBytes(root.path() / "setup.exe", content);
  }

  // A controller over the real engine with short intervals, expecting the MD5 of content.
  std::unique_ptr<TDownloader> makeDownloader(TargetPlay play = {}) {
    MultipartTimings timings;
    timings.watchdogInterval = std::chrono::milliseconds(50);
    timings.fineSegmentRoundTrip = std::chrono::hours(1);  // the layout the tests count
    timings.restartDelay = std::chrono::milliseconds(20);
    timings.stateSaveInterval = std::chrono::milliseconds(100);
    DownloaderServices services =
        MachineDownloaderServices(loop, net.http(), DownloaderPaths::kLocal, timings);
    services.openFile = [play](const std::filesystem::path& path, TargetFile::Mode mode) {
      auto file = std::make_unique<TargetFile>(path, mode);
      if (play.writeLimit >= 0) file->failWritesAfter(play.writeLimit);
      if (play.freeSpace) file->pretendFreeSpace(*play.freeSpace);
      return file;
    };
    auto downloader = std::make_unique<TDownloader>(loop, std::move(services));
    downloader->CheckMD5 = true;
    downloader->ExpectedMD5 = Md5Hex(content);
    downloader->OnFinished = [this](bool f, int code, int, const std::string&) {
      results.emplace_back(f, code);
    };
    downloader->OnLog = [this](const std::string& line) { log.push_back(line); };
    return downloader;
  }

  void runToOutcome() {
    ASSERT_TRUE(loop.runUntil([this] { return !results.empty(); }, std::chrono::seconds(60)));
    for (int i = 0; i < 10; ++i) loop.processPending();
  }

  bool logged(const std::string& prefix) const {
    for (const std::string& line : log) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  test::NetFixture net;
  TempDir root, out;
  HeadlessLoop loop;
  std::string content;
  std::string target = (out.path() / "KVR_Setup.exe").string();
  std::vector<std::pair<bool, int>> results;
  std::vector<std::string> log;
};

TEST_F(DownloaderEngineTest, FourPartsVerifiedWhileTheyArrive) {
  UpdateServer server({.root = root.path()});
  auto downloader = makeDownloader();
  ASSERT_TRUE(downloader->Start(target, server.url("/setup.exe")));
  runToOutcome();
  ASSERT_EQ(results, (std::vector<std::pair<bool, int>>{{true, 0}}));
  EXPECT_EQ(readFileBytes(target), content);
  EXPECT_TRUE(downloader->LastMd5Timing().measured);
  EXPECT_EQ(downloader->GetContentLength(), static_cast<std::int64_t>(content.size()));
  // The file goes out in segments, one request each.
  const int segments = SegmentCount(static_cast<std::int64_t>(content.size()), 4);
  EXPECT_GT(segments, 4);
  int ranged = 0;
  for (const test::LoggedRequest& request : server.waitForRequests(1 + segments)) {
    ranged += request.range != "-";
  }
  EXPECT_EQ(ranged, segments);
}

TEST_F(DownloaderEngineTest, WindowsPathsOfTheMachine) {
  UpdateServer server({.root = root.path()});
  TDownloader downloader(loop, MachineDownloaderServices(loop, net.http()));
  downloader.OnFinished = [this](bool f, int code, int, const std::string&) {
    results.emplace_back(f, code);
  };
  const std::string windowsPath = "C:\\ProgramData\\Kelvra\\Download\\KVR_Setup.exe";
  downloader.Start(windowsPath, server.url("/setup.exe"));
  runToOutcome();
  ASSERT_EQ(results, (std::vector<std::pair<bool, int>>{{true, 0}}));
  EXPECT_EQ(readFileBytes(net.machine->hostPath(windowsPath)), content);
  // The finished state is saved in the background, next to the target.
  EXPECT_TRUE(loop.runUntil(
      [&] { return std::filesystem::exists(net.machine->hostPath(windowsPath + ".dat")); },
      std::chrono::seconds(60)));
}

TEST_F(DownloaderEngineTest, PausedThenResumedOnAServerThatNowIgnoresRanges) {
  // Slow at first, so that the pause comes mid-transfer.
  UpdateServer server({.root = root.path(), .faults = "/setup.exe rate 200000\n"});
  auto downloader = makeDownloader();
  std::int64_t received = 0;
  downloader->OnProgress = [&](int, std::int64_t bytes, double, double, double) {
    received = bytes;
  };
  downloader->Start(target, server.url("/setup.exe"));
  ASSERT_TRUE(
      loop.runUntil([&] { return received > 0 && std::filesystem::exists(target + ".dat"); },
                    std::chrono::seconds(30)));
  downloader->Pause();
  for (int i = 0; i < 10; ++i) loop.processPending();
  EXPECT_TRUE(results.empty());

  // Resuming skips the probe; the parts' ranges are answered with the whole file now, so the
  // file is fetched again on one connection.
  server.setFaults("/setup.exe ignore-ranges\n");
  downloader->Resume();
  runToOutcome();
  ASSERT_EQ(results, (std::vector<std::pair<bool, int>>{{true, 0}}));
  EXPECT_EQ(readFileBytes(target), content);
  EXPECT_EQ(downloader->PartCount, 1);
  EXPECT_EQ(downloader->FReDownCount, 1);
}

TEST_F(DownloaderEngineTest, PauseAndResumeInOneTurnIsNoFailedAttempt) {
  // The installer's cancel question pauses the download and resumes it when the user declines,
  // before the loop turns: the pause's own completion must not count as a failed attempt.
  UpdateServer server({.root = root.path(), .faults = "/setup.exe rate 200000\n"});
  auto downloader = makeDownloader();
  downloader->FMaxReDownCount = 0;
  std::int64_t received = 0;
  downloader->OnProgress = [&](int, std::int64_t bytes, double, double, double) {
    received = bytes;
  };
  downloader->Start(target, server.url("/setup.exe"));
  ASSERT_TRUE(
      loop.runUntil([&] { return received > 0 && std::filesystem::exists(target + ".dat"); },
                    std::chrono::seconds(30)));
  server.setFaults("");
  downloader->Pause();
  downloader->Resume();
  runToOutcome();
  ASSERT_EQ(results, (std::vector<std::pair<bool, int>>{{true, 0}}));
  EXPECT_EQ(downloader->FReDownCount, 0);
  EXPECT_EQ(readFileBytes(target), content);
  EXPECT_FALSE(logged("Finished, error #"));
}

TEST_F(DownloaderEngineTest, PartRestartedWithOtherBytesIsJudgedByWhatIsOnDisk) {
  // One connection. The first answer stops after some bytes, which the running MD5 takes in;
  // the restart is answered with the whole of another file of the same length, stored from
  // byte 0. The other file differs only where the MD5 had already been, so a verdict that kept
  // the old prefix would call it genuine.
  const std::int64_t first = 300000;
  UpdateServer server({.root = root.path(), .faults = "/setup.exe stall-after 300000\n"});
  auto downloader = makeDownloader();
  downloader->PartCount = 1;
  downloader->FMaxReDownCount = 1;
  downloader->Start(target, server.url("/setup.exe"));
  ASSERT_TRUE(
      loop.runUntil([&] { return downloader->Md5Hashed() >= first; }, std::chrono::seconds(30)));
  downloader->Pause();
  for (int i = 0; i < 10; ++i) loop.processPending();

  std::string other = content;
  other.replace(0, 4096, patternBytes(4096, 77));
  writeFileBytes(root.path() / "setup.exe", other);
  server.setFaults("/setup.exe ignore-ranges\n");
  downloader->Resume();
  runToOutcome();

  // Judged false twice (the re-download fetches the other file again), never "verified".
  ASSERT_EQ(results, (std::vector<std::pair<bool, int>>{{true, 4}}));
  EXPECT_EQ(readFileBytes(target), other);
  // The log keeps both digests, the expected and the one on disk.
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
    return line.find(Md5Hex(content)) != std::string::npos &&
           line.find(Md5Hex(other)) != std::string::npos;
  }));
  EXPECT_EQ(downloader->FReDownCount, 1);
}

TEST_F(DownloaderEngineTest, FailureCauseNamesWhatWentWrong) {
  std::string closedPort;
  {
    UpdateServer gone({.root = root.path()});
    closedPort = gone.url("/setup.exe");
  }
  struct Case {
    std::string faults;  // empty: the URL of a server that has gone
    std::pair<bool, int> outcome;
    std::string cause;
  };
  const Case cases[] = {
      {"/setup.exe status 404\n", {false, 2}, "HTTP 404 Not Found"},
      {"/setup.exe stall-after 1000\n", {false, 1}, "stalled: no data for 1 s"},
      {"", {false, 2}, "connection refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    UpdateServer server({.root = root.path(), .faults = c.faults});
    results.clear();
    auto downloader = makeDownloader();
    downloader->FMaxReDownCount = 0;
    downloader->TimeOut = 1;
    EXPECT_EQ(downloader->FailureCause(), "");
    downloader->Start(target, c.faults.empty() ? closedPort : server.url("/setup.exe"));
    runToOutcome();
    EXPECT_EQ(results, (std::vector<std::pair<bool, int>>{c.outcome}));
    EXPECT_EQ(downloader->FailureCause(), c.cause);
  }
}

TEST_F(DownloaderEngineTest, ProbeAnsweredWithAnotherSuccessStatusIsAFailure) {
  // Only 200 leads to the parts; numbers that the engine also uses for its own outcomes
  // (complete, paused, aborted) count as the server's answer.
  for (const char* status : {"201", "204", "206", "503"}) {
    SCOPED_TRACE(status);
    UpdateServer server(
        {.root = root.path(), .faults = std::string("/setup.exe status ") + status + "\n"});
    results.clear();
    auto downloader = makeDownloader();
    downloader->FMaxReDownCount = 0;
    downloader->Start(target, server.url("/setup.exe"));
    runToOutcome();
    EXPECT_EQ(results, (std::vector<std::pair<bool, int>>{{false, 2}}));
    EXPECT_EQ(downloader->FailureCause().rfind(std::string("HTTP ") + status, 0), 0u)
        << downloader->FailureCause();
  }
}

TEST_F(DownloaderEngineTest, WriteFailureIsFinalAndTheFileStays) {
  UpdateServer server({.root = root.path()});
  auto downloader = makeDownloader({.writeLimit = 300000});
  downloader->Start(target, server.url("/setup.exe"));
  runToOutcome();
  ASSERT_EQ(results, (std::vector<std::pair<bool, int>>{{false, 7}}));
  EXPECT_EQ(downloader->FReDownCount, 0);
  EXPECT_TRUE(std::filesystem::exists(target));
}

TEST_F(DownloaderEngineTest, StallIsFetchedAgainFromTheStateFile) {
  // The probe and the four parts go silent after some bytes; the next attempt gets the rest.
  UpdateServer server(
      {.root = root.path(), .faults = "/setup.exe stall-after 100000 fail-times 5\n"});
  auto downloader = makeDownloader();
  downloader->TimeOut = 1;
  downloader->Start(target, server.url("/setup.exe"));
  runToOutcome();
  ASSERT_EQ(results, (std::vector<std::pair<bool, int>>{{true, 0}}));
  EXPECT_EQ(readFileBytes(target), content);
  EXPECT_EQ(downloader->FReDownCount, 1);
  // The second attempt asked only for what the first had not stored.
  const auto requests = server.waitForRequests(10);
  std::uint64_t secondAttempt = 0;
  for (std::size_t i = 5; i < requests.size(); ++i) {
    if (requests[i].range != "-") secondAttempt += requests[i].bytes;
  }
  EXPECT_LE(secondAttempt, content.size() - 4 * 100000 + 4);
}

// Targets the engine must not trust or cannot fill: an empty file, a target that is no regular
// file, a disk without room.

TEST_F(DownloaderEngineTest, AnEmptyFileDownloadsAndVerifies) {
  writeFileBytes(root.path() / "setup.exe", "");
  // Leftovers of an older, longer version with its state file.
  writeFileBytes(target, std::string(5000, 'x'));
  writeFileBytes(target + ".dat", "[GLOBAL]\r\nUrl=http://127.0.0.1/setup.exe\r\n");
  UpdateServer server({.root = root.path()});
  auto downloader = makeDownloader();
  downloader->ExpectedMD5 = kEmptyMd5;
  ASSERT_TRUE(downloader->Start(target, server.url("/setup.exe")));
  runToOutcome();
  EXPECT_EQ(results, (std::vector<std::pair<bool, int>>{{true, 0}}));
  EXPECT_TRUE(std::filesystem::is_regular_file(target));
  EXPECT_EQ(readFileBytes(target), "");
}

TEST_F(DownloaderEngineTest, ATargetThatIsNoRegularFileFailsTable) {
  writeFileBytes(root.path() / "setup.exe", "");
  const auto elsewhere = out.path() / "elsewhere.txt";
  const struct {
    const char* what;
    bool folder;     // else a symbolic link to another file
    bool stateFile;  // a state file lies beside it
  } cases[] = {
      {"folder", true, false},
      {"folder with a state file", true, true},
      {"link", false, false},
      {"link with a state file", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    results.clear();
    std::filesystem::remove_all(target);
    std::filesystem::remove(target + ".dat");
    writeFileBytes(elsewhere, "keep me");
    if (c.folder) {
      std::filesystem::create_directory(target);
    } else {
      std::filesystem::create_symlink(elsewhere, target);
    }
    if (c.stateFile) writeFileBytes(target + ".dat", "[GLOBAL]\r\n");
    UpdateServer server({.root = root.path()});
    // The digest of nothing: what reading a folder would give.
    auto downloader = makeDownloader();
    downloader->ExpectedMD5 = kEmptyMd5;
    downloader->Start(target, server.url("/setup.exe"));
    runToOutcome();
    EXPECT_EQ(results, (std::vector<std::pair<bool, int>>{{false, download_result::kFileFailed}}));
    EXPECT_EQ(readFileBytes(elsewhere), "keep me");
  }
}

TEST_F(DownloaderEngineTest, ADiskWithoutRoomFailsAtOnceAsAWriteFailure) {
  UpdateServer server({.root = root.path()});
  auto downloader = makeDownloader({.freeSpace = 1000});
  downloader->Start(target, server.url("/setup.exe"));
  runToOutcome();
  EXPECT_EQ(results, (std::vector<std::pair<bool, int>>{{false, download_result::kWriteFailed}}));
  EXPECT_EQ(readFileBytes(target), "");
  // No retry and no part: only the probe reached the server.
  loop.runUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(server.waitForRequests(1).size(), 1u);
}

}  // namespace
}  // namespace kvr
