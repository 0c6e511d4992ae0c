// The download controller over the real engine, for targets the engine must not trust or cannot
// fill: an empty file, a target that is no regular file, a disk without room.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/headless_loop.h"
#include "net/downloader.h"
#include "net/downloader_services.h"
#include "net/http_context.h"
#include "package/verification.h"
#include "platform/posix/machine_config.h"
#include "platform/posix/machine_posix.h"
#include "support/temp_dir.h"
#include "support/update_server.h"

namespace kvr {
namespace {

using test::readFileBytes;
using test::TempDir;
using test::UpdateServer;
using test::writeFileBytes;

// MD5 of zero bytes, the digest of an empty download. Reading a folder also yields no bytes, so a
// folder target that fails here fails because of what it is, not because of its digest.
constexpr const char* kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";

class DownloaderTargetTest : public ::testing::Test {
 protected:
  // The member initialisers run first, so machineDir already exists. machine.ini must be written
  // before PosixMachine::open reads it, and the context is built over the opened machine.
  DownloaderTargetTest() {
    writeFileBytes(machineDir.path() / "machine.ini", machineConfigText(defaultMachineConfig()));
    machine = PosixMachine::open(machineDir.path());
    context = std::make_unique<HttpContext>(*machine);
  }

  // A controller over the real engine; free, when set, is the room its target's disk reports.
  std::unique_ptr<TDownloader> makeDownloader(const std::string& expectedMd5,
                                              std::optional<std::int64_t> free = std::nullopt) {
    // Short intervals let watchdog ticks, restarts and state saves all happen well inside the
    // 60-second limit of runToOutcome.
    MultipartTimings timings;
    timings.watchdogInterval = std::chrono::milliseconds(50);
    timings.restartDelay = std::chrono::milliseconds(20);
    timings.stateSaveInterval = std::chrono::milliseconds(100);
    DownloaderServices services =
        MachineDownloaderServices(loop, *context, DownloaderPaths::kLocal, timings);
    // Each file the controller opens goes through here. free is captured by value, so the reported
    // room is still known after makeDownloader returns.
    services.openFile = [free](const std::filesystem::path& path, TargetFile::Mode mode) {
      auto file = std::make_unique<TargetFile>(path, mode);
      if (free) file->pretendFreeSpace(*free);
      return file;
    };
    auto downloader = std::make_unique<TDownloader>(loop, std::move(services));
    // With checking on, a finished download succeeds only if its bytes hash to ExpectedMD5.
    downloader->CheckMD5 = true;
    downloader->ExpectedMD5 = expectedMd5;
    // Only the success flag and the result code are recorded. Each report adds one pair, so a
    // second report shows up as a second entry.
    downloader->OnFinished = [this](bool f, int code, int, const std::string&) {
      results.emplace_back(f, code);
    };
    return downloader;
  }

  void runToOutcome() {
    // ASSERT in a void helper only leaves the helper. The calling test goes on and fails at its
    // own checks.
    ASSERT_TRUE(loop.runUntil([this] { return !results.empty(); }, std::chrono::seconds(60)));
    // Extra rounds let late work such as a duplicate report or a file change land before the exact
    // checks below.
    for (int i = 0; i < 10; ++i) loop.processPending();
  }

  TempDir machineDir, root, out;
  std::unique_ptr<PosixMachine> machine;
  std::unique_ptr<HttpContext> context;
  HeadlessLoop loop;
  // out is declared before target, so out.path() is ready when this initialiser runs.
  std::string target = (out.path() / "KVR_Setup.exe").string();
  std::vector<std::pair<bool, int>> results;
};

TEST_F(DownloaderTargetTest, AnEmptyFileDownloadsAndVerifies) {
  writeFileBytes(root.path() / "setup.exe", "");
  // Leftovers of an older, longer version with its state file.
  writeFileBytes(target, std::string(5000, 'x'));
  // The stale state file names a different URL. The test expects a fresh, empty target, not a
  // resume over the 5000 leftover bytes.
  writeFileBytes(target + ".dat", "[GLOBAL]\r\nUrl=http://127.0.0.1/setup.exe\r\n");
  UpdateServer server({.root = root.path()});
  auto downloader = makeDownloader(kEmptyMd5);
  ASSERT_TRUE(downloader->Start(target, server.url("/setup.exe")));
  runToOutcome();
  // Exactly one report: success with code 0.
  EXPECT_EQ(results, (std::vector<std::pair<bool, int>>{{true, 0}}));
  EXPECT_TRUE(std::filesystem::is_regular_file(target));
  EXPECT_EQ(readFileBytes(target), "");
}

TEST_F(DownloaderTargetTest, ATargetThatIsNoRegularFileFailsTable) {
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
    // remove_all also clears the folder a previous case left. Removing a symlink removes only the
    // link, not elsewhere.
    std::filesystem::remove_all(target);
    std::filesystem::remove(target + ".dat");
    // Rewritten each round so the check at the end shows the link was never written through.
    writeFileBytes(elsewhere, "keep me");
    if (c.folder) {
      std::filesystem::create_directory(target);
    } else {
      std::filesystem::create_symlink(elsewhere, target);
    }
    if (c.stateFile) writeFileBytes(target + ".dat", "[GLOBAL]\r\n");
    UpdateServer server({.root = root.path()});
    // The digest of nothing: what reading a folder would give.
    auto downloader = makeDownloader(kEmptyMd5);
    // The result of Start is not asserted. Any failure must still arrive through OnFinished.
    downloader->Start(target, server.url("/setup.exe"));
    runToOutcome();
    EXPECT_EQ(results, (std::vector<std::pair<bool, int>>{{false, download_result::kFileFailed}}));
    EXPECT_EQ(readFileBytes(elsewhere), "keep me");
  }
}

TEST_F(DownloaderTargetTest, ADiskWithoutRoomFailsAtOnceAsAWriteFailure) {
  const std::string content(300000, 'k');
  writeFileBytes(root.path() / "setup.exe", content);
  UpdateServer server({.root = root.path()});
  // 1000 bytes of room against a 300000-byte resource.
  auto downloader = makeDownloader(Md5Hex(content), 1000);
  downloader->Start(target, server.url("/setup.exe"));
  runToOutcome();
  EXPECT_EQ(results, (std::vector<std::pair<bool, int>>{{false, download_result::kWriteFailed}}));
  EXPECT_EQ(readFileBytes(target), "");
  // No retry and no part: only the probe reached the server.
  loop.runUntil([] { return false; }, std::chrono::milliseconds(200));
  // Exactly one logged request: a retry or a part request would make it two or more.
  EXPECT_EQ(server.waitForRequests(1).size(), 1u);
}

}  // namespace
}  // namespace kvr
