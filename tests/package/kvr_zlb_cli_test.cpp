// Runs the real kvr-zlb program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "zlb_fixture.h"

// Passed to posix_spawn so the child runs with this process's environment.
extern char** environ;

namespace kvr {
namespace {

// exitCode stays -1 when the spawn fails or the child does not exit normally, e.g. when killed by
// a signal.
struct RunResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

// Runs the kvr-zlb binary from the test bin folder with args after argv[0], waits for it, and
// returns its exit code plus everything it printed, read back from output.log in dir. args is
// taken by value because argv holds non-const pointers into these strings, which must live until
// the spawn returns.
RunResult runZlb(const test::TempDir& dir, std::vector<std::string> args) {
  const std::string program = (test::binDir() / "kvr-zlb").string();
  const std::string log = (dir / "output.log").string();
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // posix_spawn requires argv to end with a null pointer.
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout opens output.log truncated, so each run's log starts empty.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // stderr is then pointed at the same file; file actions run in order, so this must follow the
  // open.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  RunResult result;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // The log is read even when the spawn failed, so output may be empty.
  result.output = test::readFileBytes(log);
  return result;
}

TEST(KvrZlbCli, EncryptedInstallerUptRoundTrip) {
  test::TempDir dir;
  // The extracted file must equal this exact CRLF text byte for byte.
  const std::string ini = test::fixtureData(20000, true) + "\r\n[Offer1]\r\nName=Recorder\r\n";
  test::writeFileBytes(dir / "src" / "installer.upt", ini);
  test::writeFileBytes(dir / "src" / "notes.bin", test::fixtureData(777, false));
  const std::string archive = (dir / "installer.zlb").string();

  RunResult created =
      runZlb(dir, {"create", archive, "--compress-dir", "--password", "zpt8_1975",
                   (dir / "src" / "installer.upt").string(), (dir / "src" / "notes.bin").string()});
  ASSERT_EQ(created.exitCode, 0) << created.output;

  RunResult listed = runZlb(dir, {"list", archive});
  ASSERT_EQ(listed.exitCode, 0) << listed.output;
  EXPECT_NE(listed.output.find("installer.upt"), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find("notes.bin"), std::string::npos) << listed.output;

  const std::string out = (dir / "out" / "installer.upt").string();
  std::filesystem::create_directories(dir / "out");
  // The name is given in another letter case than it was stored in, so extract must match names
  // without regard to case.
  RunResult extracted =
      runZlb(dir, {"extract", archive, "Installer.UPT", out, "--password", "zpt8_1975"});
  ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
  // Compared with == inside EXPECT_TRUE so a mismatch does not print both 20000-byte strings.
  EXPECT_TRUE(test::readFileBytes(out) == ini);
}

TEST(KvrZlbCli, FailuresExitNonZeroAndWriteNothing) {
  test::TempDir dir;
  test::writeFileBytes(dir / "installer.upt", "[Main]\r\nA=1\r\n");
  const std::string archive = (dir / "a.zlb").string();
  // The same file is archived with methods 3 and 2, so the wrong-password cases below cover both.
  ASSERT_EQ(runZlb(dir, {"create", archive, "--method", "3", "--password", "zpt8_1975",
                         (dir / "installer.upt").string()})
                .exitCode,
            0);
  const std::string packed = (dir / "packed.zlb").string();
  ASSERT_EQ(runZlb(dir, {"create", packed, "--method", "2", "--password", "zpt8_1975",
                         (dir / "installer.upt").string()})
                .exitCode,
            0);
  const std::string archiveBytes = test::readFileBytes(archive);
  const std::string cut = (dir / "cut.zlb").string();
  // Dropping the last 10 bytes cuts into the end of the archive; the table expects "not a ZLB
  // archive, or cut short".
  test::writeFileBytes(cut, archiveBytes.substr(0, archiveBytes.size() - 10));
  const std::string noise = (dir / "noise.bin").string();
  test::writeFileBytes(noise, test::fixtureData(5000, false));
  const std::string damaged = (dir / "damaged.zlb").string();
  // Only the first byte is inverted; the table expects "the archive is damaged", not "not a ZLB
  // archive".
  test::writeFileBytes(damaged, char(~archiveBytes[0]) + archiveBytes.substr(1));
  const std::string out = (dir / "out.upt").string();

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // Each case gives the arguments, the expected exit code (2 for the usage errors here, 1 for the
  // rest) and a text that must appear in the combined output.
  const std::vector<Case> cases = {
      {{"extract", archive, "installer.upt", out, "--password", "zpt9_1975"},
       1,
       "wrong password for installer.upt"},
      {{"extract", packed, "installer.upt", out, "--password", "zpt9_1975"},
       1,
       "wrong password for installer.upt"},
      {{"extract", cut, "installer.upt", out, "--password", "zpt8_1975"},
       1,
       "cut.zlb: not a ZLB archive, or cut short"},
      {{"list", noise}, 1, "noise.bin: not a ZLB archive, or cut short"},
      {{"list", damaged}, 1, "damaged.zlb: the archive is damaged"},
      {{"extract", archive, "installer.upt", out}, 1, "No password given for encrypted file"},
      {{"extract", archive, "other.upt", out, "--password", "zpt8_1975"},
       1,
       "other.upt not found in archive"},
      {{"list", (dir / "none.zlb").string()}, 1, "Archive file not found"},
      {{"list", (dir / "installer.upt").string()}, 1, "not a ZLB archive, or cut short"},
      {{"create", archive, "--method", "2", (dir / "installer.upt").string()}, 2, "--password"},
      {{"create", archive, "--method", "5", (dir / "installer.upt").string()}, 2, "--method"},
      {{"create", archive, (dir / "missing.txt").string()}, 1, "Unable to read"},
      {{"frobnicate"}, 2, "unknown command"},
  };
  for (const Case& c : cases) {
    RunResult r = runZlb(dir, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << ": " << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    // No version number read from whatever the file ends with.
    EXPECT_EQ(r.output.find("(v"), std::string::npos) << r.output;
    // No case, wrong-password ones included, may create out, so a failed extract writes nothing.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // A failed create leaves the earlier archive as it was, and no temporary files behind.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 7u);  // installer.upt, a.zlb, packed.zlb, cut, noise, damaged, output.log
  // The failing create cases all targeted a.zlb's path, so a.zlb still listing shows they left it
  // intact.
  EXPECT_EQ(runZlb(dir, {"list", archive}).exitCode, 0);
}

}  // namespace
}  // namespace kvr
