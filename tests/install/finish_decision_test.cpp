#include "install/finish_decision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "install/install_mark.h"
#include "install/installer_shortcut.h"
#include "parts_fixture.h"
#include "platform/registry.h"

namespace kvr {
namespace {

using test::TestMachine;

TEST(FinishedPage, SuccessTextsInEnglish) {
  TInstallerState state;
  const TLanguage english("KVR");
  const FinishedPageDecision d = DecideFinishedPage(state, true, english, "Close");
  EXPECT_TRUE(d.showPage);
  EXPECT_TRUE(d.success);
  EXPECT_EQ(d.texts.title, "Installation Completed!");
  EXPECT_EQ(d.texts.description, "Click \"Run Now\" to enjoy yourself.");
  EXPECT_EQ(d.texts.buttonCaption, "Run Now");
  EXPECT_FALSE(state.FRunAfterFinish);
}

TEST(FinishedPage, SuccessTextsQuoteTheTranslatedRunCaption) {
  TLanguage language("KVR");
  language.LoadFromStream(
      "[KVR_M]\nM_FinishpgSuccRun=Jetzt starten\nM_FinishpgSuccDes=Klicken Sie auf %s.\n");
  const FinishedPageTexts texts = SuccessPageTexts(language);
  EXPECT_EQ(texts.buttonCaption, "Jetzt starten");
  EXPECT_EQ(texts.description, "Klicken Sie auf \"Jetzt starten\".");
  EXPECT_EQ(texts.title, "Installation Completed!");
}

TEST(FinishedPage, FailureTexts) {
  TInstallerState state;
  const FinishedPageDecision d = DecideFinishedPage(state, false, TLanguage("KVR"), "Close");
  EXPECT_TRUE(d.showPage);
  EXPECT_FALSE(d.success);
  EXPECT_EQ(d.texts.title, "Installation Failed!");
  EXPECT_EQ(d.texts.description, "Please try again later,or contact our technical support.");
  EXPECT_EQ(d.texts.buttonCaption, "Close");
}

TEST(FinishedPage, SilentModeShowsNothingAndRunsTheProductOnlyAfterASuccess) {
  TInstallerState state;
  state.FSilent = true;
  EXPECT_FALSE(DecideFinishedPage(state, false, TLanguage("KVR"), "Close").showPage);
  EXPECT_FALSE(state.FRunAfterFinish);
  EXPECT_FALSE(DecideFinishedPage(state, true, TLanguage("KVR"), "Close").showPage);
  EXPECT_TRUE(state.FRunAfterFinish);
}

class Finishing : public testing::Test {
 protected:
  Finishing() {
    input.installPath = "C:\\Program Files (x86)\\Kelvra Screen Recorder\\";
    seams.hideWindow = [this] { steps.push_back("hide"); };
    seams.saveUserConfig = [this] { steps.push_back("save"); };
    seams.writeLanguage = [this] { steps.push_back("language"); };
    seams.freeSetupDownloader = [this] { steps.push_back("free"); };
    seams.handOverOffers = [this] { steps.push_back("offers"); };
    seams.terminateProcess = [this] { steps.push_back("end"); };
  }

  // Kelrec.exe as a script that records its working folder.
  std::filesystem::path installProduct() {
    const auto record = machine.prefix() / "product-started";
    machine.writeScript(ProductPath(input.installPath), "pwd -P > '" + record.string() + "'\n");
    return record;
  }
  void leaveInstallerShortcut() { machine.writeFile(InstallerShortcutPath(*machine), "lnk"); }
  bool shortcutExists() { return test::exists(machine, InstallerShortcutPath(*machine)); }
  void markInstalled() {
    TRegistry registry(*machine);
    registry.SetRootKey(RegistryHive::CurrentUser);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Kelvra Screen Recorder", true));
    registry.WriteInteger("InstallFinished", 1);
  }
  // The product runs on its own; its record appears when it has run.
  static std::string waitForRecord(const std::filesystem::path& record) {
    for (int i = 0; i < 2000 && test::readFileBytes(record).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return test::readFileBytes(record);
  }

  TestMachine machine;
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

  EXPECT_EQ(steps, (std::vector<std::string>{"hide", "language", "hide", "save", "hide", "offers",
                                             "end"}));
  EXPECT_FALSE(shortcutExists());
  const std::string product = input.installPath + "Kelrec.exe";
  EXPECT_EQ(
      test::logMessages(*machine),
      (std::vector<std::string>{"********** Install Finished: " + product,
                                "********** Install Finished FileExists ExecSetupFunc " + product,
                                "********** Install Finished TerminateProcess"}));
  EXPECT_EQ(std::filesystem::path(trimControl(waitForRecord(record))),
            std::filesystem::canonical(machine.host(input.installPath)));
}

TEST_F(Finishing, TheCloseButtonAfterASuccessDoesNotStartTheProduct) {
  const auto record = installProduct();
  leaveInstallerShortcut();
  markInstalled();
  FinishInstaller(*machine, input, seams);
  EXPECT_FALSE(shortcutExists());
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "language"), 1);
  EXPECT_FALSE(std::filesystem::exists(record));
}

TEST_F(Finishing, AMissingProductIsNotStartedButTheOffersAreStillHandedOver) {
  input.runAfterFinish = true;
  FinishInstaller(*machine, input, seams);
  // No mark: the setup downloader is freed.
  EXPECT_EQ(steps, (std::vector<std::string>{"hide", "save", "free", "hide", "offers", "end"}));
  EXPECT_EQ(test::logMessages(*machine).size(), 2u);
}

TEST_F(Finishing, AfterTheFailurePageTheShortcutIsLeftForResuming) {
  input.failurePageShown = true;
  FinishInstaller(*machine, input, seams);
  EXPECT_EQ(steps, (std::vector<std::string>{"hide", "save", "end"}));
  EXPECT_TRUE(shortcutExists());
  EXPECT_TRUE(test::logMessages(*machine).empty());
}

TEST_F(Finishing, InstallOnlyModeNeverCreatesTheShortcut) {
  input.failurePageShown = true;
  input.installOnly = true;
  FinishInstaller(*machine, input, seams);
  EXPECT_FALSE(shortcutExists());
}

TEST_F(Finishing, ErrorsInTheLastStepsStillEndTheProcess) {
  seams.saveUserConfig = [] { throw std::runtime_error("disk gone"); };
  FinishInstaller(*machine, input, seams);
  EXPECT_EQ(steps.back(), "end");
  EXPECT_EQ(test::logMessages(*machine).back(), "********** Install Finished TerminateProcess");
}

TEST(InstallerShortcut, PointsAtTheInstallerInItsFolder) {
  TestMachine machine;
  ASSERT_TRUE(CreateInstallerShortcut(*machine));
  const std::string path = InstallerShortcutPath(*machine);
  EXPECT_TRUE(path.ends_with("\\Desktop\\Kelvra Screen Recorder Installer.lnk")) << path;
  const std::string bytes = test::readFileBytes(machine.host(path));
  ASSERT_GT(bytes.size(), 76u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x4C\x00\x00\x00", 4));
  DeleteInstallerShortcut(*machine);
  EXPECT_FALSE(test::exists(machine, path));
  DeleteInstallerShortcut(*machine);
}

}  // namespace
}  // namespace kvr
