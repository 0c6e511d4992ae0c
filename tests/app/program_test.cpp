// The real kvr-installer, run as a child process on fresh emulated machines.
#include <gtest/gtest.h>

#include <filesystem>

#include "child_process.h"
#include "installer_fixture.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::kMainIni;
using test::logMessages;
using test::machineIni;
using test::TestMachine;

// Notices reach standard error with a trailing newline.
const std::string kSysSupport =
    "Kelvra Screen Recorder needs to be installed on Windows 7 and above. (Only\u00A064-bit)\n";
const std::string kDiskIsFull =
    "Insufficient disk space to install the program. Please choose another disk to continue the "
    "installation.\n";

// Silent runs print these reasons on standard error behind the "Kelvra installer: " prefix and log
// them after "Installation failed: ".
const std::string kUnsupported =
    "the system is not supported: Kelvra Screen Recorder needs a 64-bit Windows 7 or later";
const std::string kNoSpace = "Installation failed: not enough free disk space";

fs::path installer() {
  return test::binDir() / "kvr-installer";
}

// Only the prefix carries a value. The hold-mutex and trace variables are passed empty, and the
// mutex test overwrites the second entry by its position.
std::vector<std::string> environmentFor(const TestMachine& m) {
  return {"KVR_PREFIX=" + m.prefix().string(), "KVR_TEST_HOLD_MUTEX=", "KVR_TRACE="};
}

// Builds one [Drives] line for a fixed C drive with the given number of free bytes.
std::string cDrive(std::uint64_t freeBytes) {
  return "C=drive_c,fixed," + std::to_string(freeBytes) + "\n";
}

// One refusal scenario: the machine description, whether /silent is passed, and the expected
// standard error and log messages.
struct RefusalCase {
  const char* name;
  std::string windows;  // [Windows] lines
  std::string drives;   // [Drives] lines
  bool silent;
  std::string notice;            // standard error
  std::vector<std::string> log;  // installer log messages
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

// Every refusal exits with code 0, writes nothing to standard output and leaves no main INI
// behind.
TEST_P(Refusal, EndsWithExitCodeZeroAndTheRightNotice) {
  const RefusalCase& c = GetParam();
  TestMachine m(machineIni(c.windows, c.drives));
  std::vector<std::string> args;
  if (c.silent) args.push_back("/silent");
  const test::ChildResult result = test::runChild(installer(), args, environmentFor(m));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, c.notice);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(logMessages(m), c.log);
  EXPECT_FALSE(fs::exists(m.host(kMainIni)));
}

const std::uint64_t kMiB = test::kMiB;

// 699 MiB clears the 120 MiB download check, so "FLastMD5: " is logged before the failure, while
// 119 MiB fails before it. The generator at the end turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Table, Refusal,
    testing::Values(
        RefusalCase{"Vista", "Version=6.0.6002\n", cDrive(100'000 * kMiB), false, kSysSupport, {}},
        // Silent: no notice, but one line on standard error and in the log says why.
        RefusalCase{"VistaSilent",
                    "Version=6.0.6002\n",
                    cDrive(100'000 * kMiB),
                    true,
                    "Kelvra installer: " + kUnsupported + "\n",
                    {"Installation failed: " + kUnsupported}},
        RefusalCase{
            "WindowsXp", "Version=5.1.2600\n", cDrive(100'000 * kMiB), false, kSysSupport, {}},
        RefusalCase{"ThirtyTwoBit", "Is64Bit=0\n", cDrive(100'000 * kMiB), false, kSysSupport, {}},
        RefusalCase{"ThirtyTwoBitSilent",
                    "Is64Bit=0\n",
                    cDrive(100'000 * kMiB),
                    true,
                    "Kelvra installer: " + kUnsupported + "\n",
                    {"Installation failed: " + kUnsupported}},
        // No drive with 120 MiB for the downloads: before the last MD5 is logged. The notice
        // says why, in silent runs too.
        RefusalCase{"NoRoomForDownloads", "", cDrive(119 * kMiB), false, kDiskIsFull, {kNoSpace}},
        RefusalCase{
            "NoRoomForDownloadsSilent", "", cDrive(119 * kMiB), true, kDiskIsFull, {kNoSpace}},
        // Room for the downloads but not 700 MiB on the system drive.
        RefusalCase{"SystemDriveShort",
                    "",
                    cDrive(699 * kMiB),
                    false,
                    kDiskIsFull,
                    {"FLastMD5: ", kNoSpace}},
        RefusalCase{"SystemDriveShortSilent",
                    "",
                    cDrive(699 * kMiB),
                    true,
                    kDiskIsFull,
                    {"FLastMD5: ", kNoSpace}}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(Program, SilentRunSavesTheDestinationAndEnds) {
  // The servers refuse every connection: the download fails at once and the run finishes.
  TestMachine m(machineIni() +
                "[Hosts]\nupdate.kelvra.com=127.0.0.1:1\ndownload.kelvra.com=127.0.0.1:1\n");
  const test::ChildResult result =
      test::runChild(installer(), {"/SILENT", "/insur=x"}, environmentFor(m));
  EXPECT_EQ(result.exitCode, 0);
  const std::string why = "the setup could not be downloaded: connection refused";
  EXPECT_EQ(result.err, "Kelvra installer: " + why + "\n");
  // The download failure is logged after the end marker, followed by the two finish lines.
  EXPECT_EQ(
      logMessages(m),
      (std::vector<std::string>{
          "FLastMD5: ", test::kInstallNowBegin, test::kInstallNowEnd, "Installation failed: " + why,
          "********** Install Finished: C:\\Program Files\\Kelvra Screen Recorder\\Kelrec.exe",
          "********** Install Finished TerminateProcess"}));
  // The destination is saved even though the download failed.
  const std::string mainIni = decodeText(test::readFileBytes(m.host(kMainIni)));
  EXPECT_NE(mainIni.find("InstallPath=C:\\Program Files\\Kelvra Screen Recorder\\"),
            std::string::npos);
}

TEST(Program, SilentRunWithAnUnfitDestinationShowsNoNoticeAndSaysWhy) {
  // E is listed as a cdrom drive and holds the recorded installation.
  TestMachine m(machineIni("", cDrive(100'000 * kMiB) + "E=drive_e,cdrom\n"));
  test::writeUninstallKey(*m, "E:\\Recorder");
  const test::ChildResult result = test::runChild(installer(), {"/silent"}, environmentFor(m));
  EXPECT_EQ(result.exitCode, 0);
  const std::string why = "the destination folder is not valid: E:\\Recorder\\";
  EXPECT_EQ(result.err, "Kelvra installer: " + why + "\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(logMessages(m),
            (std::vector<std::string>{"FLastMD5: ", test::kInstallNowBegin,
                                      "1 FInstallPath: E:\\Recorder\\",
                                      "Installation failed: " + why, test::kInstallNowEnd}));
}

TEST(Program, ASecondCopyEndsAtOnceWhileTheFirstRuns) {
  // Both would refuse Vista with a notice; the second must not get that far.
  TestMachine m(machineIni("Version=6.0.6002\n"));
  std::vector<std::string> holding = environmentFor(m);
  // Sets the hold variable of the first copy only; this relies on its place in environmentFor.
  holding[1] = "KVR_TEST_HOLD_MUTEX=1";
  test::ChildProcess first(installer(), {}, holding);
  // Waits until the first copy reports that it holds the mutex, and only then starts the second.
  ASSERT_EQ(first.readLine(), "holding _KVR4_Installer");

  // The second copy exits 0 with no output at all, not even the version notice.
  const test::ChildResult second = test::runChild(installer(), {}, environmentFor(m));
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.out, "");

  // With its standard input closed, the first copy goes on and shows the refusal notice.
  first.closeStdin();
  const test::ChildResult firstResult = first.wait();
  EXPECT_EQ(firstResult.exitCode, 0);
  EXPECT_EQ(firstResult.err, kSysSupport);

  // Once the first has ended the next copy runs.
  const test::ChildResult third = test::runChild(installer(), {}, environmentFor(m));
  EXPECT_EQ(third.err, kSysSupport);
}

}  // namespace
}  // namespace kvr
