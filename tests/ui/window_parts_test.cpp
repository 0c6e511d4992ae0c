// The window's parts on their own: the Qt main loop, the notice dialog, the loading window, the
// path field's filter and the folder chooser, the language box and the names assistive tools
// read.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <atomic>
#include <filesystem>
#include <thread>

#include "base/text.h"
#include "i18n/language.h"
#include "i18n/language_names.h"
#include "install/finish_decision.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"
#include "ui/feature_carousel_view.h"
#include "ui/folder_dialog.h"
#include "ui/skin.h"
#include "window_fixture.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

using test::child;

// --- The main loop ----------------------------------------------------------------------------

TEST(QtEventLoop, PostsFromAnyThreadTimersAndNestedTurns) {
  QtEventLoop loop;
  std::vector<std::string> order;
  std::thread worker([&] { loop.post([&] { order.push_back("from the worker"); }); });
  worker.join();
  loop.post([&] {
    order.push_back("posted");
    // A nested turn runs what was posted meanwhile.
    loop.post([&] { order.push_back("nested"); });
    loop.processPending();
    order.push_back("after the nested turn");
  });
  int ticks = 0;
  const EventLoop::TimerId repeating = loop.startTimer(
      std::chrono::milliseconds(1), [&] { ++ticks; }, true);
  const EventLoop::TimerId never = loop.startTimer(
      std::chrono::milliseconds(1), [&] { order.push_back("stopped timer"); }, false);
  loop.stopTimer(never);
  loop.startTimer(
      std::chrono::milliseconds(2),
      [&] {
        if (ticks >= 3) loop.quit();
      },
      true);
  loop.run();
  loop.stopTimer(repeating);
  EXPECT_EQ(order, (std::vector<std::string>{"from the worker", "posted", "nested",
                                             "after the nested turn"}));
  EXPECT_GE(ticks, 3);
  EXPECT_FALSE(loop.running());
  // Asked to quit before it runs: run returns at once.
  loop.run();
}

// --- The notice dialog ------------------------------------------------------------------------

class NoticeTest : public test::WindowTest {};

TEST_F(NoticeTest, EachNoticeIsFreshWithItsOwnButtonsAndCentredOverTheWindow) {
  start();
  create();
  std::vector<test::ShownNotice> shown;
  QPoint dialogCentre;
  QTimer::singleShot(0, [&] {
    // Checked on the first dialog: placed over the main window's centre.
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      dialogCentre = dialog->frameGeometry().center();
    }
  });
  test::answerNextNotice("ButtonYes", &shown);
  EXPECT_TRUE(notice->showNotice(NoticeIcon::kQuestion, "Go?", NoticeButtons::kYesNo));
  test::answerNextNotice("ButtonOK", &shown);
  EXPECT_FALSE(notice->showNotice(NoticeIcon::kWarning, "Careful", NoticeButtons::kOk));
  test::answerNextNotice("Btn_Close", &shown);
  EXPECT_FALSE(notice->showNotice(NoticeIcon::kQuestion, "Again?", NoticeButtons::kYesNo));
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"ButtonYes", "ButtonNO", "Btn_Close"}));
  EXPECT_EQ(shown[1].buttons, (std::vector<std::string>{"ButtonOK", "Btn_Close"}));
  EXPECT_EQ(shown[2].buttons, (std::vector<std::string>{"ButtonYes", "ButtonNO", "Btn_Close"}))
      << "no OK left over from the notice before";
  EXPECT_EQ(shown[1].text, "Careful");
  const QPoint windowCentre = window->frameGeometry().center();
  EXPECT_LE((dialogCentre - windowCentre).manhattanLength(), 2);
}

// The buttons keep the designed 130 x 38 whatever the skin's buttons elsewhere ask for, Tab stays
// between the two answers (Escape is the close button's key), and each kind has its own mark.
TEST_F(NoticeTest, ButtonsKeepTheirDesignedSizeAndTabStaysBetweenTheAnswers) {
  start();
  create();
  std::vector<QSize> sizes;
  std::vector<std::string> tabOrder;
  QImage warningMark, questionMark;
  const auto look = [&](QImage* mark, bool yesNo) {
    QTimer::singleShot(0, [&, mark, yesNo] {
      QWidget* dialog = QApplication::activeModalWidget();
      *mark = dialog->findChild<QLabel*>("ImageNoteStatus")->pixmap().toImage();
      for (const char* name : {"ButtonYes", "ButtonNO", "ButtonOK"}) {
        auto* b = dialog->findChild<QPushButton*>(name);
        if (b->isVisible()) sizes.push_back(b->size());
      }
      if (yesNo) {
        // From the focused answer along the Tab chain.
        QWidget* w = dialog->focusWidget();
        for (int i = 0; i < 3 && w; ++i) {
          tabOrder.push_back(toStdString(w->objectName()));
          w = w->nextInFocusChain();
          while (!w->isVisible() || !(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
        }
      }
      dialog->findChild<QPushButton*>("Btn_Close")->click();
    });
  };
  look(&questionMark, true);
  notice->showNotice(NoticeIcon::kQuestion, "Go?", NoticeButtons::kYesNo);
  look(&warningMark, false);
  notice->showNotice(NoticeIcon::kWarning, "Careful", NoticeButtons::kOk);
  EXPECT_EQ(sizes, (std::vector<QSize>{{130, 38}, {130, 38}, {130, 38}}));
  EXPECT_EQ(tabOrder, (std::vector<std::string>{"ButtonNO", "ButtonYes", "ButtonNO"}));
  EXPECT_FALSE(warningMark.isNull());
  EXPECT_NE(warningMark, questionMark);
  // Not the failure page's error mark.
  const QImage errorMark =
      artPixmap(Art::kErrorMark, QSize(40, 40), warningMark.devicePixelRatio()).toImage();
  EXPECT_NE(warningMark.convertToFormat(QImage::Format_ARGB32),
            errorMark.convertToFormat(QImage::Format_ARGB32));
}

TEST_F(NoticeTest, CaptionsFollowTheWindowsLanguage) {
  start();
  create();
  flow().changeLanguage(static_cast<int>(*languageBoxIndex("German")));
  std::string yes;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    yes = toStdString(dialog->findChild<QPushButton*>("ButtonYes")->text());
    dialog->findChild<QPushButton*>("ButtonNO")->click();
  });
  notice->showNotice(NoticeIcon::kQuestion, "?", NoticeButtons::kYesNo);
  TLanguage german("KVR");
  ASSERT_TRUE(LoadLanguage(german, "German"));
  EXPECT_EQ(yes, german.GetMessage("M_NoticeYes", "Yes"));
  EXPECT_NE(yes, "Yes");
}

// --- The loading window -----------------------------------------------------------------------

TEST_F(NoticeTest, LoadingWindowKeepsTurningWhileTheFetchWaits) {
  start();
  int framesDuringFetch = 0;
  loading->setFetch([&] {
    // The fetch waits with the loop alive (as the offer download does); it ends once the
    // spinner has moved on by itself.
    LoadingWindow* shown = loading->window();
    ASSERT_NE(shown, nullptr);
    const int first = shown->frame();
    ASSERT_TRUE(runUntil([&] { return shown->frame() >= first + 3; }));
    framesDuringFetch = shown->frame() - first;
    EXPECT_EQ(shown->size(), QSize(620, 260));
    EXPECT_EQ(toStdString(shown->findChild<QLabel*>("lbl_Text")->text()),
              "Preparing for Kelvra Screen Recorder installation...");
  });
  loading->showLoading("Preparing for Kelvra Screen Recorder installation...");
  EXPECT_GE(framesDuringFetch, 3);
  EXPECT_EQ(loading->window(), nullptr);
}

// The fetch starts on the loading window's first tick, one second after it shows.
TEST_F(NoticeTest, LoadingWindowFetchesOnItsFirstTickOneSecondAfterShowing) {
  QtLoadingView view(nullptr);
  bool fetched = false;
  bool seen = false;
  view.setFetch([&] { fetched = true; });
  QTimer::singleShot(0, [&] {
    LoadingWindow* shown = view.window();
    ASSERT_NE(shown, nullptr);
    auto* tick = shown->findChild<QTimer*>("rdtmrWaitting");
    ASSERT_NE(tick, nullptr);
    EXPECT_TRUE(tick->isActive());
    EXPECT_TRUE(tick->isSingleShot());
    EXPECT_EQ(tick->interval(), 1000);
    EXPECT_FALSE(fetched) << "not before the first tick";
    seen = true;
  });
  view.showLoading("Preparing for Kelvra Screen Recorder installation...");
  EXPECT_TRUE(seen);
  EXPECT_TRUE(fetched);
  EXPECT_EQ(view.window(), nullptr);
}

// --- Path field and folder chooser ------------------------------------------------------------

class DestinationTest : public test::WindowTest {
 protected:
  void SetUp() override {
    open(test::machineIni("",
                          "C=drive_c,fixed,100000000000\nD=drive_d,fixed,100000000000\n"
                          "E=drive_e,cdrom\n"));
    m().writeFile("D:\\Games\\Old\\readme.txt", "x");
    m().writeFile("D:\\Apps\\x.txt", "x");
    start();
    create();
    button("lbl_Option")->click();
    path = child<QLineEdit>(*window, "edtPath");
  }
  QLineEdit* path = nullptr;
};

TEST_F(DestinationTest, TypedAndPastedTextIsFilteredButTheProgramsTextIsNot) {
  path->clear();
  path->setFocus();
  QTest::keyClicks(path, "D:\\My*Games.v2|x");
  EXPECT_EQ(path->text(), "D:\\MyGamesv2x") << "typed refused characters never arrive";
  path->clear();
  QApplication::clipboard()->setText("D:\\Games;and more");
  path->paste();
  EXPECT_EQ(path->text(), "D:\\Games") << "a paste is cut before its first refused character";
  window->setPathText("C:\\Program Files (x86)\\K.v2\\");
  EXPECT_EQ(path->text(), "C:\\Program Files (x86)\\K.v2\\");

  // The next keystroke after the program's text judges only itself.
  window->setPathText("D:\\my.apps\\Kelvra Screen Recorder\\");
  path->setFocus();
  path->end(false);
  QTest::keyClick(path, Qt::Key_Backspace);
  EXPECT_EQ(path->text(), "D:\\my.apps\\Kelvra Screen Recorder");
  QTest::keyClicks(path, "2");
  EXPECT_EQ(path->text(), "D:\\my.apps\\Kelvra Screen Recorder2");
  path->setCursorPosition(2);
  QApplication::clipboard()->setText("\\x;y");
  path->paste();
  EXPECT_EQ(path->text(), "D:\\x\\my.apps\\Kelvra Screen Recorder2")
      << "a paste is cut where it was put, the rest stays";
  EXPECT_EQ(path->cursorPosition(), 4);
}

TEST_F(DestinationTest, BrowseShowsTheMachinesFoldersAndAnswersInWindowsPaths) {
  std::vector<std::string> topLevel;
  std::string title, opened, made, ok, cancel;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<FolderDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    title = toStdString(dialog->windowTitle());
    auto* tree = dialog->findChild<QTreeWidget*>("FolderTree");
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      topLevel.push_back(toStdString(tree->topLevelItem(i)->text(0)));
    }
    opened = dialog->chosenPath();
    ok = toStdString(dialog->findChild<QPushButton*>("btnFolderOK")->text());
    cancel = toStdString(dialog->findChild<QPushButton*>("btnFolderCancel")->text());
    EXPECT_TRUE(dialog->select("d:\\games"));
    EXPECT_TRUE(dialog->makeFolder());
    made = dialog->chosenPath();
    EXPECT_TRUE(dialog->select("d:\\games"));
    dialog->accept();
  });
  m().writeFile("C:\\Program Files\\x.txt", "x");
  button("btnBroswe")->click();
  // Only drives a destination may lie on: not the CD drive, not the full host drive.
  EXPECT_EQ(topLevel, (std::vector<std::string>{"C:\\", "D:\\"}));
  EXPECT_EQ(opened, "C:\\Program Files") << "at the nearest folder of the field's path";
  EXPECT_EQ(ok, "OK");
  EXPECT_EQ(cancel, "Cancel");
  EXPECT_EQ(made, "D:\\Games\\New folder");
  EXPECT_TRUE(fs::is_directory(m().host("D:\\Games\\New folder")));
  EXPECT_EQ(title, "Kelvra Screen Recorder Installer");
  EXPECT_EQ(path->text(), "D:\\Games\\Kelvra Screen Recorder\\");
  EXPECT_EQ(state().FInstallPath, "D:\\Games\\Kelvra Screen Recorder\\");

  // A drive that is not fixed goes through the drive check: the notice, and the default back.
  window->folderChooser = [](const std::string&) { return std::string("E:\\"); };
  answer("ButtonOK");
  button("btnBroswe")->click();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, "The installation directory you entered is invalid. Please re-enter.");
  EXPECT_EQ(path->text(), "C:\\Program Files\\Kelvra Screen Recorder\\");
  EXPECT_EQ(page(), "PageTab_InstallOption");
}

// --- Language box -----------------------------------------------------------------------------

TEST_F(NoticeTest, LanguageBoxListsTheLanguagesAndAChangeRetranslatesAtOnce) {
  // The offer controller is told each new language in its own spelling.
  std::vector<std::string> toldController;
  flowSeams.languageChanged = [&](const std::string& spelling) {
    toldController.push_back(spelling);
  };
  start();
  create();
  auto* box = child<QComboBox>(*window, "Cbx_Language");
  ASSERT_EQ(box->count(), static_cast<int>(kLanguageCount));
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    EXPECT_EQ(toStdString(box->itemText(static_cast<int>(i))), kLanguageBox[i].displayName);
  }
  EXPECT_EQ(box->currentText(), "English");
  EXPECT_EQ(window->trayTip(), "Installing Kelvra Screen Recorder...");

  // The user picks German: every text of the window follows at once.
  const int german = static_cast<int>(*languageBoxIndex("German"));
  box->setCurrentIndex(german);
  emit box->activated(german);
  TLanguage language("KVR");
  ASSERT_TRUE(LoadLanguage(language, "German"));
  const std::string section = language.FormSection("frmKVRDownloader");
  EXPECT_EQ(state().FLanguageName, "German");
  EXPECT_EQ(toStdString(button("lbl_AgreenInstall")->text()),
            language.GetText(section, "lbl_AgreenInstall.Caption", "?"));
  EXPECT_EQ(button("btnOptionInstall")->text(), button("lbl_AgreenInstall")->text());
  EXPECT_EQ(toStdString(child<QLabel>(*window, "lbl_OptionTitle")->text()),
            language.GetText(section, "lbl_OptionTitle.Caption", "?"));
  EXPECT_EQ(toStdString(window->trayTip()),
            replaceAll(language.GetMessage("M_TrayTips", "?"), "%s", "Kelvra Screen Recorder"));
  EXPECT_NE(window->trayTip(), "Installing Kelvra Screen Recorder...");
  EXPECT_EQ(box->currentIndex(), german);
  const auto* progress = child<QLabel>(*window, "lblDownloadpgInstalling");
  EXPECT_EQ(progress->layoutDirection(), Qt::LeftToRight);

  // Arabic: the fixed progress text, which alone reads right to left; the layout stays left to
  // right.
  const int arabic = static_cast<int>(*languageBoxIndex("Arabic"));
  emit box->activated(arabic);
  EXPECT_EQ(toStdString(progress->text()), "%\u062A\u062B\u0628\u064A\u062A: 0");
  EXPECT_EQ(progress->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(window->layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(button("lbl_OptionpgBack")->layoutDirection(), Qt::LeftToRight);

  const int portuguese = static_cast<int>(*languageBoxIndex("Portuguese_BR"));
  emit box->activated(portuguese);
  EXPECT_EQ(toldController, (std::vector<std::string>{"German", "Arabic", "Portuguese(PT-BR)"}));
}

TEST_F(NoticeTest, LicenceLinksOpenTheLanguagesSiteInTheBrowser) {
  // The machine's browser writes down every address it is asked to open.
  test::TempDir dir;
  const std::filesystem::path opened = dir.path() / "opened.txt";
  const std::filesystem::path opener = dir.path() / "opener.sh";
  test::writeFileBytes(opener, "#!/bin/sh\necho \"$1\" >> '" + opened.string() + "'\n");
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  open(test::machineIni() + "[Programs]\nUrlOpener=" + opener.string() + "\n");
  start();
  create();
  auto* box = child<QComboBox>(*window, "Cbx_Language");
  auto* license = child<QLabel>(*window, "InstallLicense");
  EXPECT_TRUE(license->text().contains("href=\"0\""));
  EXPECT_TRUE(license->text().contains("href=\"1\""));
  EXPECT_TRUE(license->text().contains("&quot;Install Now&quot;"));
  const std::vector<std::pair<const char*, int>> clicks{
      {"Portuguese_BR", 0}, {"Portuguese_PT", 0}, {"German", 1}, {"English", 1}};
  for (const auto& [language, link] : clicks) {
    emit box->activated(static_cast<int>(*languageBoxIndex(language)));
    // The opener runs by itself: one address at a time, so the lines keep their order.
    const std::size_t before = splitLines(test::readFileBytes(opened)).size();
    emit license->linkActivated(QString::number(link));
    ASSERT_TRUE(runUntil([&] {
      return std::filesystem::exists(opened) &&
             splitLines(test::readFileBytes(opened)).size() > before;
    }));
  }
  EXPECT_EQ(splitLines(test::readFileBytes(opened)),
            (std::vector<std::string>{"https://pt.kelvra.com/eula", "https://www.kelvra.com/eula",
                                      "https://de.kelvra.com/privacy",
                                      "https://www.kelvra.com/privacy"}));
}

// --- Accessibility ----------------------------------------------------------------------------

TEST_F(NoticeTest, EveryActingControlIsNamedAndHasItsRole) {
  start();
  create();
  const auto check = [&](const char* page) {
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
      if (!b->isVisible()) continue;
      // Icon buttons are named by their hint, the others by their caption.
      const QString role = b->property("kvrRole").toString();
      const bool iconButton = role.startsWith("title") || role == "indicator";
      const QString expected = iconButton ? b->toolTip() : b->text();
      EXPECT_FALSE(b->accessibleName().isEmpty()) << page << " " << toStdString(b->objectName());
      EXPECT_EQ(b->accessibleName(), expected) << page << " " << toStdString(b->objectName());
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(b);
      ASSERT_NE(face, nullptr);
      // Check boxes and the carousel's indicators hold a state: they are checkable.
      EXPECT_EQ(face->role(), b->isCheckable() ? QAccessible::CheckBox : QAccessible::Button)
          << toStdString(b->objectName());
    }
  };
  check("Main");
  EXPECT_EQ(
      QAccessible::queryAccessibleInterface(child<QComboBox>(*window, "Cbx_Language"))->role(),
      QAccessible::ComboBox);
  button("lbl_Option")->click();
  check("InstallOption");
  EXPECT_EQ(child<QLineEdit>(*window, "edtPath")->accessibleName(), "Destination Folder:");
  // Tab walks the page in order from the path field.
  QWidget* w = child<QLineEdit>(*window, "edtPath");
  std::vector<std::string> order;
  for (int i = 0; i < 7; ++i) {
    order.push_back(toStdString(w->objectName()));
    w = w->nextInFocusChain();
    while (!w->isVisible() || !(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"edtPath", "btnBroswe", "cbxCreateIcon", "cbxTaskbar",
                                             "btnOptionInstall", "lbl_OptionpgBack",
                                             "BtnClose_Installpg"}));
  // Enter presses the focused button, Space too.
  button("lbl_OptionpgBack")->setFocus();
  QTest::keyClick(button("lbl_OptionpgBack"), Qt::Key_Return);
  EXPECT_EQ(page(), "PageTab_Main");
  button("lbl_Option")->setFocus();
  QTest::keyClick(button("lbl_Option"), Qt::Key_Space);
  EXPECT_EQ(page(), "PageTab_InstallOption");

  window->showDownloadPage();
  check("Download");
  for (int n = 0; n < kCarouselSlideCount; ++n) {
    EXPECT_FALSE(window->carousel()->indicator(n)->accessibleName().isEmpty());
  }
  EXPECT_EQ(child<QProgressBar>(*window, "imgProgress_DP")->accessibleName(),
            "Installation is in progress...");
}

// What a screen reader hears beyond the buttons: the window is a window, the language box is
// named for what it chooses (its value is the language), a failure is said with the button that
// takes the focus.
TEST_F(NoticeTest, ScreenReadersHearTheWindowTheLanguageBoxAndTheResult) {
  start();
  create();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&*window)->role(), QAccessible::Window);
  auto* box = child<QComboBox>(*window, "Cbx_Language");
  QAccessibleInterface* boxFace = QAccessible::queryAccessibleInterface(box);
  // (On Linux the toolkit names a box by its value and reads a label's relation for the rest;
  // the name is what Windows reads, the description what a Linux reader adds.)
  EXPECT_EQ(box->accessibleName(), "Language");
  EXPECT_EQ(boxFace->text(QAccessible::Description), "Language");
  EXPECT_EQ(boxFace->text(QAccessible::Value), "English");

  FinishedPageDecision decision;
  decision.success = false;
  decision.texts = FailurePageTexts(run().language(), "Close", {SetupFailureKind::kNoConnection});
  window->showFinishedPage(decision);
  QPushButton* retry = button("btnFinishpgRetry");
  EXPECT_EQ(window->focusWidget(), retry);
  const std::string heard = toStdString(retry->accessibleDescription());
  EXPECT_TRUE(heard.starts_with("Installation Failed!")) << heard;
  EXPECT_TRUE(heard.ends_with("Please check your Internet connection.")) << heard;
}

// --- Carousel ---------------------------------------------------------------------------------

TEST_F(NoticeTest, CarouselRingsAndIndicatorsJump) {
  start();
  create();
  FeatureCarouselView* carousel = window->carousel();
  window->showDownloadPage();
  EXPECT_EQ(carousel->slide(), 0);
  EXPECT_TRUE(carousel->indicator(0)->isChecked());
  QTest::mousePress(carousel->indicator(4), Qt::LeftButton);
  EXPECT_EQ(carousel->slide(), 4);
  EXPECT_TRUE(carousel->indicator(4)->isChecked());
  EXPECT_FALSE(carousel->indicator(0)->isChecked());
  QTest::mouseRelease(carousel->indicator(4), Qt::LeftButton);
  // When slide 4's time is over, slide 0 follows.
  carousel->setSlideDuration(std::chrono::milliseconds(1));
  carousel->showSlide(4);
  ASSERT_TRUE(runUntil([&] { return carousel->slide() == 0; }));
}

}  // namespace
}  // namespace kvr
