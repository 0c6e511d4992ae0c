// Finishing the installer over either machine: the product is the recording setup of each
// system, which records where it started. The shortcut, the log and the product's user key have
// fixed places on the real machine: they are removed before and after each test.
#include "install/finish_decision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "install/install_mark.h"
#include "install/installer_log.h"
#include "install/installer_shortcut.h"
#include "install_fixture.h"
#include "parts_fixture.h"
#include "platform/registry.h"
#include "recording_setup.h"

namespace kvr {
namespace {

using test::TestMachine;

// Runs FinishInstaller with each seam replaced by a lambda that appends a step name, so tests can
// compare the order of the hide, save, language, free, offers and end calls. Fixed places on the
// real machine are cleared in both the constructor and the destructor.
class Finishing : public testing::Test {
 protected:
  Finishing() {
    // Clearing before setup keeps a shortcut or log left by an earlier test out of this test's
    // expectations.
    removeFixedPlaces();
    // The trailing backslash lets ProductPath and the expected "Kelrec.exe" path be built by plain
    // concatenation.
    input.installPath = machine.scratchPath("Kelvra Screen Recorder\\");
    seams.hideWindow = [this] { steps.push_back("hide"); };
    seams.saveUserConfig = [this] { steps.push_back("save"); };
    seams.writeLanguage = [this] { steps.push_back("language"); };
    seams.freeSetupDownloader = [this] { steps.push_back("free"); };
    seams.handOverOffers = [this] { steps.push_back("offers"); };
    // terminateProcess only records "end", so the test process keeps running after FinishInstaller
    // returns.
    seams.terminateProcess = [this] { steps.push_back("end"); };
  }

  ~Finishing() override { removeFixedPlaces(); }
  void removeFixedPlaces() {
    DeleteInstallerShortcut(*machine);
    std::error_code error;
    std::filesystem::remove(machine.host(logFolder(*machine) + std::string(kInstallerLogName)),
                            error);
  }

  // Kelrec.exe as a program that records its working folder.
  std::filesystem::path installProduct() {
    // Returns the host path of the record file, into which the started program writes its working
    // folder.
    return test::writeRecordingSetup(machine, ProductPath(input.installPath));
  }
  void leaveInstallerShortcut() { machine.writeFile(InstallerShortcutPath(*machine), "lnk"); }
  bool shortcutExists() { return test::exists(machine, InstallerShortcutPath(*machine)); }
  // Writes InstallFinished as the integer 1 under the product's user key, the mark that a
  // completed setup leaves; the expected step lists differ with and without it.
  void markInstalled() {
    TRegistry registry(*machine);
    registry.SetRootKey(RegistryHive::CurrentUser);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Kelvra Screen Recorder", true));
    registry.WriteInteger("InstallFinished", 1);
  }
  // The product runs on its own; its record appears when it has run.
  static std::string waitForRecord(const std::filesystem::path& record) {
    // Polls at most 2000 times, 10 ms apart, which is about 20 seconds. The product runs as its
    // own process, and its record appears only once it has run; polling stops as soon as the file
    // has content.
    for (int i = 0; i < 2000 && test::readFileBytes(record).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return test::readFileBytes(record);
  }

  TestMachine machine;
  test::ProductUserKeyRemoved removed{*machine};
  FinishingInput input;
  FinishingSeams seams;
  std::vector<std::string> steps;
};

TEST_F(Finishing, RunNowStartsTheProductInItsFolderAndRemovesTheShortcut) {
  const auto record = installProduct();
  leaveInstallerShortcut();
  markInstalled();
  input.runAfterFinish = true;
  FinishInstaller(*machine, input, seams);

  // "hide" comes before each stage, and "language" follows the first one here, where the mark is
  // set.
  EXPECT_EQ(steps, (std::vector<std::string>{"hide", "language", "hide", "save", "hide", "offers",
                                             "end"}));
  EXPECT_FALSE(shortcutExists());
  const std::string product = input.installPath + "Kelrec.exe";
  EXPECT_EQ(
      test::logMessages(*machine),
      (std::vector<std::string>{"********** Install Finished: " + product,
                                "********** Install Finished FileExists ExecSetupFunc " + product,
                                "********** Install Finished TerminateProcess"}));
  // The record's first line must name the canonical host form of the install folder, which shows
  // that the product was started in its own folder.
  EXPECT_EQ(std::filesystem::path(splitLines(waitForRecord(record)).at(0)),
            std::filesystem::canonical(machine.host(input.installPath)));
  // Waits until the started product has ended before the fixture tears down the machine.
  test::waitUntilEnded(machine, ProductPath(input.installPath));
}

TEST_F(Finishing, TheCloseButtonAfterASuccessDoesNotStartTheProduct) {
  const auto record = installProduct();
  leaveInstallerShortcut();
  markInstalled();
  FinishInstaller(*machine, input, seams);
  EXPECT_FALSE(shortcutExists());
  // Without runAfterFinish the product is never started, so its record file never appears.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "language"), 1);
  EXPECT_FALSE(std::filesystem::exists(record));
}

TEST_F(Finishing, AMissingProductIsNotStartedButTheOffersAreStillHandedOver) {
  input.runAfterFinish = true;
  FinishInstaller(*machine, input, seams);
  // No mark: the setup downloader is freed.
  EXPECT_EQ(steps, (std::vector<std::string>{"hide", "save", "free", "hide", "offers", "end"}));
  // Only two log messages are written, one fewer than when the product exists and is run.
  EXPECT_EQ(test::logMessages(*machine).size(), 2u);
}

TEST_F(Finishing, AfterTheFailurePageTheShortcutIsLeftForResuming) {
  input.failurePageShown = true;
  FinishInstaller(*machine, input, seams);
  // A failure page leads to no offers step and no log. The fixture removed any earlier shortcut,
  // so FinishInstaller itself must have created the one found here.
  EXPECT_EQ(steps, (std::vector<std::string>{"hide", "save", "end"}));
  EXPECT_TRUE(shortcutExists());
  EXPECT_TRUE(test::logMessages(*machine).empty());
}

TEST_F(Finishing, InstallOnlyModeNeverCreatesTheShortcut) {
  input.failurePageShown = true;
  input.installOnly = true;
  FinishInstaller(*machine, input, seams);
  // This is the same failure path, but install-only mode keeps the shortcut from being created.
  EXPECT_FALSE(shortcutExists());
}

TEST_F(Finishing, ErrorsInTheLastStepsStillEndTheProcess) {
  // The save seam throws. FinishInstaller is expected not to let the exception escape and to still
  // reach terminateProcess and its last log message.
  seams.saveUserConfig = [] { throw std::runtime_error("disk gone"); };
  FinishInstaller(*machine, input, seams);
  EXPECT_EQ(steps.back(), "end");
  EXPECT_EQ(test::logMessages(*machine).back(), "********** Install Finished TerminateProcess");
}

}  // namespace
}  // namespace kvr
