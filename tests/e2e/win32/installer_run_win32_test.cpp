// The real kvr-installer.exe over the running Windows machine: a silent run that fetches the
// Windows demo setup from the host's local update server (the download folder's test file points
// the download-info fetch there), with and without a server fault, and a silent install-only run
// of a given setup; each ends with the product in place and the marks in the registry.
//
// The product's keys, its desktop icon and taskbar pin are the machine's own, so each test clears
// them before and after itself (the suite runs one test at a time with the other tests of those
// keys), and the product goes into the test's temporary folder: the uninstall key names it as
// the earlier installation's folder, which the installer keeps.
#include <gtest/gtest.h>
#include "installer_child_fixture.h"

namespace kvr {
namespace {

TEST_F(InstallerRunWin32, InstallOnlyModeRunsTheGivenSetupSilently) {
  const ChildRun r = runInstaller(L"/silent /InnoSetup " + quoted(setup_) + L" /insur=ab");
  EXPECT_EQ(r.exitCode, 0u) << r.err;

  EXPECT_EQ(setupRecord("Switches"), "/VERYSILENT /UNINSTALL /INSTALLER /NORESTART /CREATETASKBAR")
      << r.err;
  EXPECT_EQ(setupRecord("Dir"), destination_);
  EXPECT_EQ(setupRecord("Extra"), "ab");
  const std::string product = destination_ + "Kelrec.exe";
  ASSERT_TRUE(fileAt(product)) << r.err;
  EXPECT_EQ(test::readFileBytes(machine.host(product)),
            test::readFileBytes(test::binDir() / "kvr-demo-product.exe"));
  EXPECT_TRUE(ReadInstallFinishedMark(*machine));
  EXPECT_EQ(readInstallLocation(*machine), destination_);
  EXPECT_EQ(machineValue("insur"), "ab");
  // The given setup is the user's: it stays where it was.
  EXPECT_TRUE(fs::exists(setup_));
}

TEST_F(InstallerRunWin32, AFailedSetupLeavesNoMarkAndSaysWhy) {
  setVariable("KVR_DEMO_SETUP_MODE", "fail");
  const ChildRun r = runInstaller(L"/silent /InnoSetup " + quoted(setup_));
  setVariable("KVR_DEMO_SETUP_MODE", "");
  // Install-only mode shows its progress even when asked to be silent, and ends with code 0.
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(setupRecord("Dir"), destination_) << r.err;
  EXPECT_FALSE(fileAt(destination_ + "Kelrec.exe"));
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
  EXPECT_NE(r.err.find("Installation Failed!"), std::string::npos) << r.err;
}

// One copy at a time, across processes: while the installer's named mutex is held elsewhere, a
// new copy ends at once and runs nothing.
TEST_F(InstallerRunWin32, ASecondCopyEndsAtOnceWithoutRunningTheSetup) {
  const std::unique_ptr<NamedMutex> held =
      machine->acquireNamedMutex(std::string(kInstallerMutexName));
  ASSERT_TRUE(held);
  const ChildRun r = runInstaller(L"/silent /InnoSetup " + quoted(setup_));
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(setupRecord("Switches"), "");
  EXPECT_FALSE(fileAt(destination_ + "Kelrec.exe"));
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
}

// --- A silent run that downloads its setup -------------------------------------------------

struct DownloadCase {
  const char* name;
  const char* path;            // where the server serves the setup, with the case's fault
  std::size_t rangedRequests;  // at least this many ask for a range of the setup
};

void PrintTo(const DownloadCase& c, std::ostream* os) {
  *os << c.name;
}

TEST_F(DownloadRun, AnMd5MismatchNeverRunsTheSetupAndKeepsTheFiles) {
  const std::string wrong = "0123456789abcdef0123456789abcdef";
  pointAt("mismatch", "/dl/KVR_Setup.exe", wrong);
  const ChildRun r = runInstaller(L"/silent");
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(setupRecord("Switches"), "") << r.err;
  EXPECT_FALSE(fileAt(destination_ + "Kelrec.exe"));
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
  // The download-info file stays for the next run.
  EXPECT_TRUE(fileAt(downloadFolder() + "dl-info-kvrnew.upt"));
  EXPECT_TRUE(fileAt(downloadFolder() + "KVR_Setup.exe")) << r.err;
  EXPECT_NE(r.err.find("Kelvra installer: the setup could not be downloaded: MD5 mismatch: "
                       "expected " +
                       wrong + ", got " + setupMd5()),
            std::string::npos)
      << r.err;
}

class SilentDownloadRun : public DownloadRun, public testing::WithParamInterface<DownloadCase> {};

TEST_P(SilentDownloadRun, FetchesVerifiesAndRunsTheSetup) {
  const DownloadCase& c = GetParam();
  const std::string info = pointAt(c.name, c.path, setupMd5());
  const std::size_t setupRequestsBefore = requestsOf(c.path).size();

  const ChildRun r = runInstaller(L"/silent /norestart");
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_NE(r.err.find("Installing: 100%"), std::string::npos) << r.err;

  // The setup ran silently into the earlier installation's folder and left its marks.
  EXPECT_EQ(setupRecord("Switches"),
            "/SP- /VERYSILENT /SUPPRESSMSGBOXES /UNINSTALL /INSTALLER /NORESTART /CREATETASKBAR "
            "/DONOTWIRTEINSUR")
      << r.err;
  EXPECT_EQ(setupRecord("Dir"), destination_);
  const std::string product = destination_ + "Kelrec.exe";
  ASSERT_TRUE(fileAt(product)) << r.err;
  EXPECT_EQ(test::readFileBytes(machine.host(product)),
            test::readFileBytes(test::binDir() / "kvr-demo-product.exe"));
  EXPECT_TRUE(ReadInstallFinishedMark(*machine));
  EXPECT_EQ(readInstallLocation(*machine), destination_);
  // A successful installation leaves no download behind.
  EXPECT_FALSE(fileAt(downloadFolder() + "KVR_Setup.exe"));
  EXPECT_FALSE(fileAt(downloadFolder() + "KVR_Setup.exe.dat"));
  EXPECT_FALSE(fileAt(downloadFolder() + "dl-info-kvrnew.upt"));

  // The download-info file came from the test file's server, the setup in ranges of parts.
  EXPECT_FALSE(requestsOf(info).empty());
  const std::vector<std::vector<std::string>> setupRequests = requestsOf(c.path);
  ASSERT_GT(setupRequests.size(), setupRequestsBefore);
  std::size_t ranged = 0;
  for (std::size_t i = setupRequestsBefore; i < setupRequests.size(); ++i) {
    if (setupRequests[i][2].starts_with("bytes=")) ++ranged;
  }
  EXPECT_GE(ranged, c.rangedRequests) << "the setup was not asked for in parts";
}

INSTANTIATE_TEST_SUITE_P(
    ServerFaults, SilentDownloadRun,
    testing::Values(DownloadCase{"plain", "/dl/KVR_Setup.exe", 2},
                    // The first request of the setup is cut by a reset after 100000 bytes.
                    DownloadCase{"reset", "/reset/KVR_Setup.exe", 2},
                    // Every request gets the whole file from its start, whatever range it asked:
                    // the first answer tells the downloader to take the file in one piece.
                    DownloadCase{"noranges", "/noranges/KVR_Setup.exe", 1}),
    [](const testing::TestParamInfo<DownloadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvr
