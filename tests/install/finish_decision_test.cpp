/*
 * Checks DecideFinishedPage and the texts it picks, plus the desktop shortcut to the installer. On
 * success the page shows the run-now texts from the language; on failure it uses the close caption
 * passed in by the caller. In silent mode no page is shown, and FRunAfterFinish is set on the
 * passed state only after a success. The shortcut test creates, reads and deletes the shortcut on
 * a TestMachine.
 */
#include "install/finish_decision.h"

#include <gtest/gtest.h>

#include "install/installer_shortcut.h"
#include "parts_fixture.h"

namespace kvr {
namespace {

using test::TestMachine;

TEST(FinishedPage, SuccessTextsInEnglish) {
  TInstallerState state;
  const TLanguage english("KVR");
  // The last argument is the button caption for the failure page; the success texts do not use it.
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
  // M_FinishpgSuccDes contains %s, which is filled with the run caption in double quotes, as the
  // expected description shows.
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
  // A second delete with no file left is expected not to fail.
  DeleteInstallerShortcut(*machine);
}

}  // namespace
}  // namespace kvr
