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

#include <thread>

#include "base/text.h"
#include "i18n/language_names.h"
#include "install/install_mark.h"
#include "install/installer_shortcut.h"
#include "install/setup_acquisition.h"
#include "platform/registry.h"
#include "support/test_bytes.h"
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

// An install-only run whose setup leaves no mark: the failure page says why, "Try again" runs
// the setup again, and "Close" ends the run without a shortcut.
TEST_F(WindowCase, InstallOnlyFailureShowsTheFailurePageAndLeavesNoShortcut) {
  open();
  const fs::path runs = m().host("C:\\setups\\runs.txt");
  m().writeScript("C:\\setups\\setup.exe", "echo run >> '" + runs.string() + "'\nexit 0\n");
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
  const QLabel* cause = child<QLabel>(*window, "lbl_FinishpgCause");
  EXPECT_TRUE(cause->isVisible());
  EXPECT_EQ(cause->text(), "The setup program ended without completing the installation.");
  QPushButton* retry = button("btnFinishpgRetry");
  EXPECT_TRUE(retry->isVisible());
  EXPECT_EQ(retry->text(), "Try again");
  EXPECT_TRUE(retry->hasFocus());
  EXPECT_GE(cause->y() + cause->height(), child<QLabel>(*window, "lbl_FinishpgDes")->y() +
                                              child<QLabel>(*window, "lbl_FinishpgDes")->height());
  EXPECT_GT(retry->y(), cause->y() + cause->height()) << "the buttons stand under the cause";
  EXPECT_LT(retry->x() + retry->width(), close->x()) << "side by side, the way out on the right";

  // "Try again": the Download page, the setup once more, the failure page again.
  retry->click();
  EXPECT_EQ(page(), "PageTab_Finished");
  EXPECT_EQ(test::readFileBytes(runs), "run\nrun\n");
  EXPECT_TRUE(close->isVisible());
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
  EXPECT_FALSE(button("btnFinishpgRetry")->isVisible());
  EXPECT_FALSE(child<QLabel>(*window, "lbl_FinishpgCause")->isVisible());

  // Escape could mean "start it" as well as "leave without it": it does neither here.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  EXPECT_NO_THROW(QApplication::sendEvent(&*window, &escape));
  EXPECT_EQ(page(), "PageTab_Finished");
  EXPECT_TRUE(window->isVisible());
}

// Alt+F4 on the Download page before the setup download has begun (the download-info file is
// still on its way): the window closes without a question, and no shortcut is left.
TEST_F(WindowCase, SystemCloseBeforeTheSetupDownloadAsksNothing) {
  open();
  AcquisitionServices services;
  // The info fetch never comes back.
  services.runInBackground = [](std::function<void()>) { return true; };
  SetupAcquisition acquisition(*m(), loop, std::move(services));
  bool asked = false;
  flowSeams.askQuestion = [&](const std::string&) { return asked = true; };
  start({}, &acquisition);
  create();
  button("lbl_AgreenInstall")->click();
  EXPECT_EQ(page(), "PageTab_Download");
  EXPECT_FALSE(button("BtnClose_DownloadPg")->isEnabled());
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(asked);
  EXPECT_TRUE(state().FClosing);
  EXPECT_FALSE(fs::exists(m().host(kShortcut)));
}

// Alt+F4 on the failure page ends the run as its "Close" does.
TEST_F(WindowCase, SystemCloseOnTheFinishedPageFinishes) {
  open();
  m().writeScript("C:\\setups\\setup.exe", "exit 0\n");
  flowSeams.waitRound = [this] { loop.processPending(); };
  start({"/InnoSetup", "C:\\setups\\setup.exe"});
  create();
  button("lbl_AgreenInstall")->click();
  ASSERT_EQ(page(), "PageTab_Finished");
  EXPECT_THROW(window->close(), test::ProcessEnded);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(fs::exists(m().host(test::kMainIni)));
}

// An existing installation fixes the destination: the field and "Browse..." are disabled,
// "Customize..." is hidden, the field shows the installation's folder.
TEST_F(WindowCase, AnExistingInstallationLocksTheDestination) {
  open();
  test::writeUninstallKey(*m(), "C:\\Apps\\Kelvra\\");
  start();
  create();
  EXPECT_FALSE(child<QLineEdit>(*window, "edtPath")->isEnabled());
  EXPECT_FALSE(button("btnBroswe")->isEnabled());
  EXPECT_FALSE(button("lbl_Option")->isVisible());
  EXPECT_EQ(child<QLineEdit>(*window, "edtPath")->text(), "C:\\Apps\\Kelvra\\");
}

// A successful run through the window: Escape leaves the success page alone, "Run Now" starts
// the product in its folder and ends the run.
TEST_F(WindowCase, RunNowStartsTheProduct) {
  open();
  const fs::path release = m().prefix() / "release";
  m().writeScript("C:\\setups\\setup.exe",
                  "i=0; while [ ! -e '" + release.string() +
                      "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n");
  const fs::path record = m().prefix() / "product-record";
  m().writeScript(test::kProgramFilesDestination + "Kelrec.exe",
                  "pwd -P > '" + record.string() + "'\n");
  // The setup marks the installation as finished while the installer waits for it.
  flowSeams.waitRound = [&] {
    if (!fs::exists(release)) {
      TRegistry registry(*m(), kKeyAllAccess | kKeyWow64_32Key);
      registry.SetRootKey(RegistryHive::CurrentUser);
      ASSERT_TRUE(registry.OpenKey("\\" + std::string(kProductUserKey), true));
      registry.WriteInteger(std::string(kInstallFinishedValue), 1);
      test::writeFileBytes(release, "");
    }
    loop.processPending();
  };
  start({"/InnoSetup", "C:\\setups\\setup.exe"});
  create();
  button("lbl_AgreenInstall")->click();
  ASSERT_EQ(page(), "PageTab_Finished");
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&*window, &escape);
  EXPECT_TRUE(window->isVisible());
  QPushButton* runNow = button("btnFinished");
  ASSERT_TRUE(runNow->isVisible());
  EXPECT_THROW(runNow->click(), test::ProcessEnded);
  for (int i = 0; i < 2000 && test::readFileBytes(record).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(fs::path(splitLines(test::readFileBytes(record)).at(0)),
            fs::canonical(m().host(test::kProgramFilesDestination)));
}

// A language change lays the whole Main page out again: a long licence line pushes
// "Customize..." down instead of running into it, a wrapped title comes back to one line, and a
// wrapped title is balanced, clear of "Install Now".
TEST_F(WindowCase, ALanguageChangeLaysTheMainPageOutAgain) {
  start();
  create();
  QWidget* title = child<QWidget>(*window, "lbl_MainpgTitle");
  const int oneLine = title->height();
  const auto bottom = [](const QWidget* w) { return w->y() + w->height(); };
  const auto check = [&](const char* language) {
    flow().changeLanguage(static_cast<int>(*languageBoxIndex(language)));
    QWidget* license = child<QWidget>(*window, "InstallLicense");
    QWidget* install = button("lbl_AgreenInstall");
    EXPECT_GE(button("lbl_Option")->y(), bottom(license)) << language;
    EXPECT_GE(install->y() - bottom(title), 24) << language;
    EXPECT_LE(bottom(button("lbl_Option")), MainWindow::kHeight) << language;
  };
  for (const char* language : {"Japanese", "English", "Greek", "Russian", "English"}) {
    check(language);
  }
  EXPECT_EQ(title->height(), oneLine) << "back to one line in English";
  flow().changeLanguage(static_cast<int>(*languageBoxIndex("Japanese")));
  EXPECT_GT(title->height(), oneLine);
  EXPECT_LT(title->width(), 700) << "two even lines, not a full one and a stub";
}

}  // namespace
}  // namespace kvr
