// The Windows window over the real page flow, pressed through messages to its child windows: the
// page table's moves that end on a page, the close question and the system close, the keyboard
// path, and every actionable control named by its caption in several languages.
#include <map>

#include "app/window_design.h"
#include "i18n/language.h"
#include "i18n/language_names.h"
#include "install/feature_carousel.h"
#include "install/finish_decision.h"
#include "window_fixture.h"

namespace kvr {
namespace {

namespace name = design::name;

const std::string kInvalidPath =
    "The installation directory you entered is invalid. Please re-enter.";
const std::string kCloseQuestion =
    "Are you sure you want to cancel the installation of Kelvra Screen Recorder?";

class Win32Window : public test::Win32WindowTest {};

TEST_F(Win32Window, CustomizeAndBackMoveBetweenMainAndOptions) {
  start();
  create();
  ASSERT_EQ(page(), "PageTab_Main");
  ASSERT_TRUE(IsWindowVisible(window->handle()));
  EXPECT_FALSE(IsWindowVisible(control(name::kTaskbarPin)));

  press(name::kCustomize);
  EXPECT_EQ(page(), "PageTab_InstallOption");
  EXPECT_TRUE(IsWindowVisible(control(name::kTaskbarPin)));
  EXPECT_FALSE(IsWindowVisible(control(name::kInstallNow)));

  press(name::kBack);
  EXPECT_EQ(page(), "PageTab_Main");
  EXPECT_TRUE(IsWindowVisible(control(name::kInstallNow)));
  EXPECT_TRUE(notices.empty());
}

TEST_F(Win32Window, ARefusedDestinationWarnsAndKeepsTheOptionsPageUsable) {
  start();
  create();
  press(name::kCustomize);
  window->setPathText("C:\\Games|x");
  answer = "ButtonOK";
  press(name::kOptionInstall);
  EXPECT_EQ(page(), "PageTab_InstallOption");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, kInvalidPath);
  EXPECT_EQ(notices[0].buttons, (std::vector<std::string>{"OK", "Close"}));
  EXPECT_TRUE(IsWindowEnabled(control(name::kInstallNow)));
  EXPECT_TRUE(IsWindowEnabled(control(name::kOptionInstall)));
}

TEST_F(Win32Window, OptionsCheckBoxesToggleWhenPressed) {
  start();
  create();
  press(name::kCustomize);
  const bool before = window->desktopIconChecked();
  press(name::kDesktopIcon);
  EXPECT_NE(window->desktopIconChecked(), before);
  press(name::kTaskbarPin);
  press(name::kTaskbarPin);
  EXPECT_TRUE(window->taskbarPinChecked());
}

TEST_F(Win32Window, TheTypedPathFilterDropsRefusedCharactersButNotTheProgramsText) {
  start();
  create();
  press(name::kCustomize);
  // Text from the program is shown as it is, full stops included.
  window->setPathText("C:\\Kelvra.Screen\\");
  EXPECT_EQ(window->pathText(), "C:\\Kelvra.Screen\\");
  window->setPathText("C:\\Games\\");
  HWND path = control(name::kPath);
  SetFocus(path);
  SendMessageW(path, EM_SETSEL, 100, 100);
  for (wchar_t typed : {L'a', L'|', L'*', L'b'}) SendMessageW(path, WM_CHAR, typed, 0);
  EXPECT_EQ(window->pathText(), "C:\\Games\\ab");
  // A paste (any change of the text by the user) keeps what stands before a refused character.
  SendMessageW(path, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"x?y"));
  EXPECT_EQ(window->pathText(), "C:\\Games\\abx");
}

TEST_F(Win32Window, EscapeAsksToLeaveAndNoKeepsThePageThenASystemCloseAsksNothing) {
  start();
  create();
  key(VK_ESCAPE);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, kCloseQuestion);
  EXPECT_EQ(notices[0].buttons, (std::vector<std::string>{"Yes", "No", "Close"}));
  EXPECT_EQ(page(), "PageTab_Main");
  EXPECT_TRUE(IsWindowVisible(window->handle()));
  EXPECT_TRUE(IsWindowEnabled(window->handle())) << "the notice gave the window back";

  // Alt+F4, the taskbar: the window closes without a question and the loop ends.
  SendMessageW(window->handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(notices.size(), 1u);
  EXPECT_FALSE(IsWindowVisible(window->handle()));
  EXPECT_FALSE(loop.running());
}

TEST_F(Win32Window, TheNoticesCloseButtonAnswersNo) {
  start();
  create();
  answer = "Btn_Close";
  press(name::kMainClose);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(page(), "PageTab_Main");
  EXPECT_TRUE(IsWindowVisible(window->handle()));
}

// A fresh window has the focus on "Install Now", Tab walks the page in order, and one Enter
// installs: the download starts (here against a server that is not there, so the run ends on the
// failure page, with the focus on its "Try again").
TEST_F(Win32Window, KeyboardOnlyFromMainToFinished) {
  HttpContext http(*machine, installerHttpSettings());
  SetupAcquisition acquisition(*machine, loop, test::unreachableServer(loop, http));
  start(&acquisition);
  create();
  EXPECT_EQ(GetFocus(), control(name::kInstallNow));
  key(VK_TAB);
  EXPECT_EQ(GetFocus(), control(name::kLicense));
  key(VK_TAB);
  EXPECT_EQ(GetFocus(), control(name::kCustomize));
  key(VK_TAB);
  key(VK_TAB);
  EXPECT_EQ(GetFocus(), control(name::kMainClose));
  key(VK_TAB);
  EXPECT_EQ(GetFocus(), control(name::kInstallNow)) << "Tab goes round the page";

  key(VK_RETURN);
  ASSERT_TRUE(runUntil([&] { return page() == "PageTab_Finished"; })) << page();
  EXPECT_FALSE(IsWindowVisible(control(name::kLanguageBox)));
  EXPECT_EQ(window->labelText("lbl_FinishpgTitle"), "Installation Failed!");
  EXPECT_TRUE(IsWindowVisible(control(name::kFinishedClose)));
  EXPECT_FALSE(IsWindowVisible(control(name::kRunNow)));
  EXPECT_EQ(win32::windowText(control(name::kFinishedClose)), window->closeHint());
  // The cause stands under the texts, and "Try again" has the focus, "Close" one Tab away.
  EXPECT_FALSE(window->labelText("lbl_FinishpgCause").empty());
  EXPECT_EQ(win32::windowText(control(name::kFinishedRetry)), "Try again");
  EXPECT_EQ(GetFocus(), control(name::kFinishedRetry));
  key(VK_TAB);
  EXPECT_EQ(GetFocus(), control(name::kFinishedClose));
  EXPECT_TRUE(notices.empty());
}

// Every control a person can act on, on every page, is named by its caption in the window's
// language (an icon-only button by its hint), so the system's accessibility reads it.
class Captions : public test::Win32WindowTest, public testing::WithParamInterface<const char*> {};

TEST_P(Captions, EveryVisibleActionableControlIsNamedByItsCaption) {
  const std::string languageName = GetParam();
  start();
  create();
  const auto index = languageBoxIndex(languageName);
  ASSERT_TRUE(index);
  // Chosen in the language box, as a person would.
  HWND box = control(name::kLanguageBox);
  SendMessageW(box, CB_SETCURSEL, *index, 0);
  SendMessageW(window->handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(box));
  TLanguage& language = run().language();
  const std::string section = language.FormSection(std::string(name::kForm));
  ASSERT_EQ(section, "KVR_frmKVRDownloader");
  auto text = [&](const std::string& key, const char* fallback) {
    return language.GetText(section, key, fallback);
  };
  const std::string install = text("lbl_AgreenInstall.Caption", "Install Now");
  const std::string close = text("btnClose.Hint", "Close");
  std::map<std::string, std::string> expected{
      {"lbl_AgreenInstall", install},
      {"btnOptionInstall", install},
      {"lbl_Option", text("lbl_Option.Caption", "Customize...")},
      {"InstallLicense", run().windowTexts().license},
      {"Cbx_Language", std::string(kLanguageBox[*index].displayName)},
      {"btnClose", close},
      {"BtnClose_Installpg", close},
      {"BtnClose_DownloadPg", close},
      {"BtnClose_FinishPg", close},
      {"btnBroswe", text("btnBroswe.Caption", "Browse...")},
      {"cbxCreateIcon", run().windowTexts().desktopIcon},
      {"cbxTaskbar", run().windowTexts().taskbarPin},
      {"lbl_OptionpgBack", text("lbl_OptionpgBack.Caption", "Back")},
      {"btnMin", text("btnMin.Hint", "Minimize")},
      {"btnFinished", SuccessPageTexts(language).buttonCaption},
  };
  const auto slides = CarouselSlideTexts(language);
  for (int n = 0; n < kCarouselSlideCount; ++n) {
    expected[std::string(name::kIndicators[static_cast<size_t>(n)])] =
        slides[static_cast<size_t>(n)].title;
  }

  auto checkPage = [&](const char* pageName) {
    int seen = 0;
    for (HWND child : window->actionableControls()) {
      if (!IsWindowVisible(child)) continue;
      ++seen;
      const std::string shown = win32::windowText(child);
      EXPECT_FALSE(shown.empty()) << languageName << " " << pageName;
      for (const auto& [component, caption] : expected) {
        if (window->control(component) == child) {
          EXPECT_EQ(shown, caption) << languageName << " " << pageName << " " << component;
        }
      }
    }
    EXPECT_GE(seen, 2) << pageName;
  };
  checkPage("Main");
  press(name::kCustomize);
  window->setPathText("C:\\Program Files\\Kelvra Screen Recorder\\");
  checkPage("InstallOption");
  window->showDownloadPage();
  checkPage("Download");
  FinishedPageDecision success;
  success.success = true;
  success.texts = SuccessPageTexts(language);
  window->showFinishedPage(success);
  checkPage("FinishedSuccess");
}

INSTANTIATE_TEST_SUITE_P(Languages, Captions,
                         testing::Values("English", "German", "Arabic", "Japanese"));

}  // namespace
}  // namespace kvr
