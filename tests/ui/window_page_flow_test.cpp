// The installer window's pages and the moves between them, pressed through its own controls
// over the real page flow: every row of the page table, the close rules with their answers, the
// system close and install-only runs.
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include <filesystem>

#include "install/installer_shortcut.h"
#include "window_fixture.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::child;
using test::machineIni;

class WindowCase : public test::WindowTest {};

const std::string kInvalidPath =
    "The installation directory you entered is invalid. Please re-enter.";
const std::string kCloseQuestion =
    "Are you sure you want to cancel the installation of Kelvra Screen Recorder?";
const std::string kShortcut = "C:\\Users\\tester\\Desktop\\Kelvra Screen Recorder Installer.lnk";

// A machine with an E: drive that is not fixed.
std::string machineWithCdDrive() {
  return machineIni("", "C=drive_c,fixed,100000000000\nE=drive_e,cdrom\n");
}

struct PageRow {
  const char* name;
  int offerPages;                    // offer pages the controller has
  std::string path;                  // the path field before the action ("" keeps the default)
  std::vector<const char*> presses;  // buttons pressed in order
  const char* page;                  // the page on show afterwards
  std::vector<std::string> notices;  // notice texts shown (each answered with its only button)
};

class PageTable : public test::WindowTest, public testing::WithParamInterface<PageRow> {};

TEST_P(PageTable, MovesAsTheTableSays) {
  const PageRow& row = GetParam();
  open(machineWithCdDrive());
  int offerPagesLeft = row.offerPages;
  flowSeams.hasOfferPages = [&] { return offerPagesLeft > 0; };
  flowSeams.showNextOfferPage = [&] {
    if (offerPagesLeft == 0) return false;
    --offerPagesLeft;
    window->showOfferPage();
    return true;
  };
  start();
  create();
  ASSERT_EQ(page(), "PageTab_Main");
  ASSERT_TRUE(window->isVisible());
  if (!row.path.empty()) window->setPathText(row.path);
  for (std::size_t i = 0; i < row.presses.size(); ++i) {
    const std::string name = row.presses[i];
    if (name == "next(false)" || name == "next(true)") {
      flow().offerPageDone(name == "next(true)");
      continue;
    }
    // The notice, if any, comes with the last press.
    if (!row.notices.empty() && i + 1 == row.presses.size()) answer("ButtonOK");
    button(row.presses[i])->click();
  }
  EXPECT_EQ(page().toStdString(), row.page);
  std::vector<std::string> texts;
  for (const test::ShownNotice& n : notices) {
    texts.push_back(n.text);
    EXPECT_EQ(n.buttons, (std::vector<std::string>{"ButtonOK", "Btn_Close"}))
        << "a warning: OK only";
  }
  EXPECT_EQ(texts, row.notices);
  // After a refused destination both install buttons work again.
  if (!row.notices.empty()) {
    EXPECT_TRUE(button("lbl_AgreenInstall")->isEnabled());
    EXPECT_TRUE(button("btnOptionInstall")->isEnabled());
  }
  if (std::string(row.page) == "PageTab_Download") {
    EXPECT_FALSE(child<QComboBox>(*window, "Cbx_Language")->isVisible());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PageTable,
    testing::Values(
        PageRow{"LightCheckFails",
                0,
                "E:\\Games",
                {"lbl_AgreenInstall"},
                "PageTab_InstallOption",
                {kInvalidPath}},
        PageRow{"InstallNowToOffers", 1, "", {"lbl_AgreenInstall"}, "PageTab_Recom", {}},
        PageRow{"InstallNowToDownload", 0, "", {"lbl_AgreenInstall"}, "PageTab_Download", {}},
        PageRow{"Customize", 0, "", {"lbl_Option"}, "PageTab_InstallOption", {}},
        PageRow{"Back", 0, "", {"lbl_Option", "lbl_OptionpgBack"}, "PageTab_Main", {}},
        PageRow{"FullCheckFails",
                0,
                "C:\\Games|x",
                {"lbl_Option", "btnOptionInstall"},
                "PageTab_InstallOption",
                {kInvalidPath}},
        PageRow{"FullCheckPasses",
                1,
                "C:\\Games",
                {"lbl_Option", "btnOptionInstall"},
                "PageTab_Recom",
                {}},
        PageRow{
            "AnotherOfferPage", 2, "", {"lbl_AgreenInstall", "next(false)"}, "PageTab_Recom", {}},
        PageRow{
            "LastOfferPage", 1, "", {"lbl_AgreenInstall", "next(false)"}, "PageTab_Download", {}},
        PageRow{
            "OfferAccepted", 3, "", {"lbl_AgreenInstall", "next(true)"}, "PageTab_Download", {}}),
    [](const testing::TestParamInfo<PageRow>& info) { return std::string(info.param.name); });

// --- Close rules ----------------------------------------------------------------------------

struct CloseRow {
  const char* name;
  const char* page;  // the page the close button is pressed on
  bool welcomeOffers;
  bool installOnly;
  const char* answer;      // "ButtonYes", "ButtonNO" or "Btn_Close"
  bool endsAtOnce;         // the process ends in the handler
  const char* statPosted;  // "welcome", "installing" or "" (posted with terminate-after)
  bool shortcut;
};

class CloseRules : public test::WindowTest, public testing::WithParamInterface<CloseRow> {};

TEST_P(CloseRules, AskAndLeaveAsTheRulesSay) {
  const CloseRow& row = GetParam();
  std::string posted;
  bool savedBeforePost = false;
  const auto post = [&](const char* which) {
    return [&, which](bool terminateAfter) {
      if (!terminateAfter) return;  // the welcome statistic of "Install Now"
      posted = which;
      savedBeforePost = fs::exists(m().host(test::kMainIni));
    };
  };
  flowSeams.hasWelcomeOffers = [&] { return row.welcomeOffers; };
  flowSeams.postWelcomeStat = post("welcome");
  flowSeams.postInstallingStat = post("installing");
  flowSeams.hasOfferPages = [] { return true; };
  flowSeams.showNextOfferPage = [this] {
    window->showOfferPage();
    return true;
  };
  flowSeams.hiddenExitDelay = std::chrono::milliseconds(0);
  open();
  if (row.installOnly) m().writeScript("C:\\setups\\setup.exe", "exit 0\n");
  start(row.installOnly ? std::vector<std::string>{"/InnoSetup", "C:\\setups\\setup.exe"}
                        : std::vector<std::string>{});
  create();
  const std::string from = row.page;
  const char* closeButton = "btnClose";
  if (from == "PageTab_InstallOption") {
    button("lbl_Option")->click();
    closeButton = "BtnClose_Installpg";
  } else if (from == "PageTab_Recom") {
    button("lbl_AgreenInstall")->click();
    closeButton = "btnClose";  // the offer frame carries the window's close button
  }
  ASSERT_EQ(page().toStdString(), from);

  answer(row.answer);
  bool ended = false;
  try {
    if (from == "PageTab_Recom") {
      flow().requestClose();
    } else {
      button(closeButton)->click();
    }
  } catch (const test::ProcessEnded&) {
    ended = true;
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, kCloseQuestion);
  EXPECT_EQ(notices[0].buttons, (std::vector<std::string>{"ButtonYes", "ButtonNO", "Btn_Close"}));
  EXPECT_EQ(ended, row.endsAtOnce);
  EXPECT_EQ(posted, row.statPosted);
  EXPECT_EQ(fs::exists(m().host(kShortcut)), row.shortcut);
  const bool yes = std::string(row.answer) == "ButtonYes";
  if (!yes) {
    // The page stays and a later system close asks nothing.
    EXPECT_EQ(page().toStdString(), from);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(state().FCloseRequested);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_FALSE(loop.running());
    return;
  }
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(fs::exists(m().host(test::kMainIni)));
  if (!row.endsAtOnce) {
    EXPECT_TRUE(savedBeforePost) << "the post may end the process at once";
    // The post never completes: the hidden run ends by itself.
    EXPECT_THROW(loop.processPending(), test::ProcessEnded);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CloseRules,
    testing::Values(
        CloseRow{"MainYes", "PageTab_Main", false, false, "ButtonYes", true, "", true},
        CloseRow{"MainWithWelcomeOffersYes", "PageTab_Main", true, false, "ButtonYes", false,
                 "welcome", true},
        CloseRow{"MainNo", "PageTab_Main", true, false, "ButtonNO", false, "", false},
        CloseRow{"MainCloseButtonIsNo", "PageTab_Main", false, false, "Btn_Close", false, "",
                 false},
        CloseRow{"OptionsYes", "PageTab_InstallOption", true, false, "ButtonYes", true, "", true},
        CloseRow{"OptionsInstallOnlyYes", "PageTab_InstallOption", false, true, "ButtonYes", true,
                 "", false},
        CloseRow{"RecomYes", "PageTab_Recom", false, false, "ButtonYes", false, "installing", true},
        CloseRow{"RecomNo", "PageTab_Recom", false, false, "ButtonNO", false, "", false}),
    [](const testing::TestParamInfo<CloseRow>& info) { return std::string(info.param.name); });

TEST_F(WindowCase, SystemCloseAsksNothingAndEndsTheLoop) {
  bool asked = false;
  flowSeams.askQuestion = [&](const std::string&) { return asked = true; };
  start();
  create();
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(asked);
  EXPECT_TRUE(state().FClosing);
  EXPECT_FALSE(loop.running());
  EXPECT_FALSE(fs::exists(m().host(kShortcut)));
}

TEST_F(WindowCase, EscapeIsTheCloseButtonAndTheQuestionComesWithTheWindowInFront) {
  start();
  create();
  window->showMinimized();
  bool minimizedDuringQuestion = true;
  QTimer::singleShot(0, [&] { minimizedDuringQuestion = window->isMinimized(); });
  answer("ButtonNO");
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&*window, &escape);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, kCloseQuestion);
  EXPECT_FALSE(minimizedDuringQuestion);
}

// An install-only run whose setup leaves no mark: the failure page, and "Close" ends the run
// without a shortcut.
TEST_F(WindowCase, InstallOnlyFailureShowsTheFailurePageAndLeavesNoShortcut) {
  open();
  m().writeScript("C:\\setups\\setup.exe", "exit 0\n");
  flowSeams.waitRound = [this] { loop.processPending(); };
  start({"/InnoSetup", "C:\\setups\\setup.exe"});
  create();
  button("lbl_AgreenInstall")->click();
  EXPECT_EQ(page(), "PageTab_Finished");
  EXPECT_TRUE(child<QWidget>(*window, "Image_FinishpgLogoError")->isVisible());
  EXPECT_FALSE(child<QWidget>(*window, "Image_FinishpgLogoOK")->isVisible());
  EXPECT_FALSE(button("btnFinished")->isVisible());
  QPushButton* close = button("Rdbtn_FinishpgClose");
  EXPECT_TRUE(close->isVisible());
  EXPECT_EQ(close->text(), "Close");
  EXPECT_EQ(child<QProgressBar>(*window, "imgProgress_DP")->value(), 10000);
  EXPECT_EQ(child<QLabel>(*window, "lblDownloadpgInstalling")->text(), "Installing: 100%");
  EXPECT_THROW(close->click(), test::ProcessEnded);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(fs::exists(m().host(kShortcut)));
}

TEST_F(WindowCase, FinishedPageForSuccessOffersRunNow) {
  start();
  create();
  FinishedPageDecision decision;
  decision.success = true;
  decision.texts = {"Installation Completed!", "Click \"Run Now\" to enjoy yourself.", "Run Now"};
  window->showMinimized();
  window->showFinishedPage(decision);
  EXPECT_FALSE(window->isMinimized()) << "the window comes to the front";
  EXPECT_EQ(page(), "PageTab_Finished");
  EXPECT_TRUE(child<QWidget>(*window, "Image_FinishpgLogoOK")->isVisible());
  EXPECT_TRUE(button("btnFinished")->isVisible());
  EXPECT_EQ(button("btnFinished")->text(), "Run Now");
  EXPECT_FALSE(button("Rdbtn_FinishpgClose")->isVisible());
  const QLabel* title = child<QLabel>(*window, "lbl_FinishpgTitle");
  EXPECT_EQ(title->x(), (MainWindow::kWidth - title->width()) / 2);
}

}  // namespace
}  // namespace kvr
