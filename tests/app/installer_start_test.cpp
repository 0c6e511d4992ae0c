/*
 * Runs the installer's start-up flow on an emulated machine through the InstallerTest fixture.
 * open() takes a machine description built by machineIni, start() passes the command-line
 * arguments, and create() runs the start-up. Afterwards the tests read the parsed state, the
 * headless window, the loading window, the notices and the install log. Interactive cases then
 * call flow() actions such as installNow, install, customize and browseForFolder. Silent and
 * offer-page cases replace callbacks in flowSeams and hooks, so they can count calls or capture
 * the silent-failure reason.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "install/windows_files.h"
#include "installer_fixture.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::InstallerTest;
using test::kDownloadFolder;
using test::kMainIni;
using test::kProgramFilesDestination;
using test::logMessages;
using test::machineIni;

// These are the exact notice texts for an invalid destination and for a drive without room. They
// are compared whole, so any change in wording fails the tests that show them.
const std::string kPathInvalid =
    "The installation directory you entered is invalid. Please re-enter.";
const std::string kDiskIsFull =
    "Insufficient disk space to install the program. Please choose another disk to continue the "
    "installation.";

// Does a linear search for one exact log line. It is used where a test needs only that line to be
// present, not the whole log in order.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// With /silent the run skips every window and starts the download inside create().
TEST_F(InstallerTest, SilentRunGoesStraightToTheAcquisition) {
  open();
  // The DownloadConfigMD5 value in this .dat file becomes FLastMD5 and the first log line.
  m().writeFile(kDownloadFolder + "KVR_Setup.exe.dat",
                "[GLOBAL]\r\nDownloadConfigMD5=0123456789abcdef0123456789abcdef\r\n");
  int welcomePosts = 0;
  // Counts the welcome-statistic posts. A silent run that goes on must post exactly once and must
  // never ask to terminate afterwards.
  flowSeams.postWelcomeStat = [&](bool terminateAfter) {
    EXPECT_FALSE(terminateAfter);
    ++welcomePosts;
  };
  // The /insur value carries surrounding spaces, which FInsur is expected to drop.
  start({"/silent", "/norestart", "/insur=  partner-7 "});
  EXPECT_FALSE(create());

  EXPECT_TRUE(downloadStarted());
  EXPECT_EQ(welcomePosts, 1);
  EXPECT_TRUE(state().FSilent);
  EXPECT_TRUE(state().FNoRestart);
  EXPECT_FALSE(state().FInnoSetupMode);
  // Without /InnoSetup, the setup file is the running program itself.
  EXPECT_EQ(state().FSetupFile, m()->programFile());
  EXPECT_EQ(state().FInsur, "partner-7");
  EXPECT_EQ(state().FDownloadPath, kDownloadFolder);
  EXPECT_EQ(state().FInstallPath, kProgramFilesDestination);
  EXPECT_EQ(state().FLastMD5, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(state().FLanguageName, "English");
  // The test program has no version resource.
  EXPECT_EQ(state().installerVersion, "Unknown");
  // A recommendation is built even though nothing is shown.
  ASSERT_TRUE(recommendation);
  EXPECT_EQ(recommendation->productCode, "KVR");
  EXPECT_EQ(recommendation->languageDisplayName, "English");

  // The flow reaches the download page without showing the window, any loading text or any notice.
  EXPECT_EQ(window.page(), HeadlessPage::kDownload);
  EXPECT_FALSE(window.shown());
  EXPECT_TRUE(loading.shownTexts().empty());
  EXPECT_TRUE(notice.shown().empty());
  // The log must hold exactly the MD5 line, then the install-now begin marker, then the end
  // marker, in that order.
  EXPECT_EQ(logMessages(m()),
            (std::vector<std::string>{"FLastMD5: 0123456789abcdef0123456789abcdef",
                                      test::kInstallNowBegin, test::kInstallNowEnd}));
  // The chosen destination is already in the main INI once the download has started.
  const std::string mainIni = decodeText(test::readFileBytes(m().host(kMainIni)));
  EXPECT_NE(mainIni.find("InstallPath=" + kProgramFilesDestination), std::string::npos);
}

// No .dat file is written here. The flow still reaches kDownload, but the loop is not left
// running.
TEST_F(InstallerTest, WithoutAnAcquisitionTheSilentRunEnds) {
  start({"/silent"});
  EXPECT_FALSE(create());
  EXPECT_EQ(flow().page(), InstallerPage::kDownload);
  EXPECT_FALSE(loop.running());
}

// An unattended run cannot answer a notice: a destination on a drive that is not fixed ends the
// run with the log lines and nothing on show; the reason goes to the silent-failure report.
TEST_F(InstallerTest, SilentRunWithAnUnfitDestinationEndsQuietly) {
  // The uninstall key puts the existing installation on E, which the drive list marks removable;
  // only C is fixed.
  open(machineIni("", "C=drive_c,fixed,100000000000\nE=drive_e,removable,100000000000\n"));
  test::writeUninstallKey(*m(), "E:\\Apps\\KSR");
  std::vector<std::string> reported;
  // Collects every reason passed to the report, so the test can require exactly one.
  hooks.reportSilentFailure = [&](const std::string& reason) { reported.push_back(reason); };
  start({"/silent"});
  // Here create() returns true, the opposite of the runs that continue.
  EXPECT_TRUE(create());
  EXPECT_FALSE(downloadStarted());
  EXPECT_TRUE(notice.shown().empty());
  // The key held "E:\Apps\KSR"; the reason shows it with a trailing backslash appended.
  const std::string why = "the destination folder is not valid: E:\\Apps\\KSR\\";
  EXPECT_EQ(reported, std::vector<std::string>{why});
  // The numbered FInstallPath line and the failure line fall between the begin and end markers.
  EXPECT_EQ(logMessages(m()),
            (std::vector<std::string>{"FLastMD5: ", test::kInstallNowBegin,
                                      "1 FInstallPath: E:\\Apps\\KSR\\",
                                      "Installation failed: " + why, test::kInstallNowEnd}));
  // Nothing is saved: the main INI is never created.
  EXPECT_FALSE(fs::exists(m().host(kMainIni)));
}

TEST_F(InstallerTest, InteractiveStartShowsTheLoadingWindowThenTheMainWindow) {
  start();
  EXPECT_FALSE(create());
  EXPECT_EQ(loading.shownTexts(),
            std::vector<std::string>{"Preparing for Kelvra Screen Recorder installation..."});
  EXPECT_TRUE(window.shown());
  EXPECT_EQ(window.page(), HeadlessPage::kMain);
  EXPECT_EQ(window.pathText(), kProgramFilesDestination);
  EXPECT_FALSE(window.destinationLocked());
  // The list has 34 languages, and English, the default, sits at index 7.
  EXPECT_EQ(window.languageCount(), 34);
  EXPECT_EQ(window.selectedLanguage(), 7);
  EXPECT_EQ(window.texts().caption, "Kelvra Screen Recorder Installer");
  EXPECT_EQ(window.texts().mainTitle, "Ready to install Kelvra Screen Recorder");
  EXPECT_EQ(window.texts().license,
            "By clicking \"Install Now\", you agree to install Kelvra Screen Recorder and accept "
            "its <a>EULA</a> & <a>Privacy Policy</a>.");
  // The progress label starts at 0%.
  EXPECT_EQ(window.texts().installing, "Installing: 0%");
  EXPECT_FALSE(downloadStarted());
}

// Install-only mode: /InnoSetup names another setup file, which here is 1000 filler bytes followed
// by a trailer padded with NULs to 512 bytes.
TEST_F(InstallerTest, AppendedDataDecidesTheLoadingWindowInInstallOnlyMode) {
  open();
  std::string trailer = R"([||{"a_aid":"12"}||])";
  trailer.resize(512, '\0');
  m().writeFile("C:\\Setups\\tagged.exe", std::string(1000, 'M') + trailer);
  // /silent has no effect in this mode. FSilent stays false and the main window is shown, but no
  // loading text is.
  start({"/InnoSetup", "C:\\Setups\\tagged.exe", "/silent"});
  EXPECT_FALSE(create());
  EXPECT_TRUE(state().FInnoSetupMode);
  EXPECT_FALSE(state().FSilent);
  EXPECT_EQ(state().FSetupFile, "C:\\Setups\\tagged.exe");
  // appendedData returns the trailer without its NUL padding.
  EXPECT_EQ(flow().appendedData(), R"([||{"a_aid":"12"}||])");
  EXPECT_TRUE(loading.shownTexts().empty());
  EXPECT_TRUE(window.shown());
}

TEST_F(InstallerTest, RememberedLanguageAndOptionsComeFromMainIni) {
  open();
  // The saved name Portuguese(PT-BR) maps to FLanguageName Portuguese_BR and list index 23.
  // Deskicon=0 unchecks the desktop icon and Taskicon=1 checks the taskbar pin.
  m().writeFile(
      kMainIni,
      "[Main]\r\nLanguage=Portuguese(PT-BR)\r\n[Install]\r\nDeskicon=0\r\nTaskicon=1\r\n");
  start();
  EXPECT_FALSE(create());
  EXPECT_EQ(state().FLanguageName, "Portuguese_BR");
  EXPECT_EQ(window.selectedLanguage(), 23);
  ASSERT_TRUE(recommendation);
  EXPECT_EQ(recommendation->languageDisplayName, "Portuguese(PT-BR)");
  EXPECT_FALSE(window.desktopIconChecked());
  EXPECT_TRUE(window.taskbarPinChecked());
  // The button caption comes from the chosen language, so it is no longer the English text.
  EXPECT_NE(window.installNowCaption(), "Install Now");
}

TEST_F(InstallerTest, ALanguageWithoutAFileFallsBackToEnglish) {
  open();
  // Catalan has no language file, so the saved choice is dropped in favour of the default.
  m().writeFile(kMainIni, "[Main]\r\nLanguage=Catalan\r\n");
  start();
  EXPECT_FALSE(create());
  EXPECT_EQ(state().FLanguageName, "English");
  EXPECT_EQ(window.selectedLanguage(), 7);
}

TEST_F(InstallerTest, AnExistingInstallationFixesTheDestination) {
  open(machineIni("", "C=drive_c,fixed,100000000000\nD=drive_d,fixed,100000000000\n"));
  // The recorded folder is on D and has a dot in its name.
  test::writeUninstallKey(*m(), "D:\\Tools\\my.recorder");
  start();
  EXPECT_FALSE(create());
  EXPECT_TRUE(state().FAlreadyInstalled);
  // Set by the program, so the full stop stays.
  EXPECT_EQ(state().FInstallPath, "D:\\Tools\\my.recorder\\");
  // The path gains a trailing backslash, and the field is locked against changes.
  EXPECT_EQ(window.pathText(), "D:\\Tools\\my.recorder\\");
  EXPECT_TRUE(window.destinationLocked());
}

TEST_F(InstallerTest, UnsupportedSystemNoticeIsInTheUsersLanguage) {
  // The [Windows] version is below the supported one, and the [Locale] UI language picks the
  // language of the notice.
  open(machineIni("Version=6.0.6002\n") + "[Locale]\nUserUILanguage=0x0407\n");
  start();
  // create() returns true, and only the notice appears; the main window never does.
  EXPECT_TRUE(create());
  EXPECT_EQ(notice.shown(),
            std::vector<std::string>{"Kelvra Screen Recorder kann nur unter Windows 7 oder höher "
                                     "installiert werden. (Nur\u00A064-Bit)"});
  EXPECT_FALSE(window.shown());
}

TEST_F(InstallerTest, InstallNowWithAnUnfitDriveAsksAgainOnTheOptionsPage) {
  open(machineIni("", "C=drive_c,fixed,100000000000\nE=drive_e,removable,100000000000\n"));
  start();
  ASSERT_FALSE(create());
  // The typed path has a leading space. The log line drops it, but the field keeps the text as
  // typed.
  window.setPathText(" E:\\Apps");
  // The buttons are disabled first, to show that the refusal turns them back on.
  window.setInstallButtonsEnabled(false);
  flow().installNow();
  EXPECT_EQ(notice.shown(), std::vector<std::string>{kPathInvalid});
  EXPECT_EQ(window.pathText(), " E:\\Apps");
  // installNow on an unfit drive moves to kInstallOption so the user can choose again.
  EXPECT_EQ(window.page(), HeadlessPage::kInstallOption);
  EXPECT_TRUE(window.installButtonsEnabled());
  EXPECT_TRUE(contains(logMessages(m()), "1 FInstallPath: E:\\Apps"));
  EXPECT_FALSE(downloadStarted());

  window.setPathText("C:\\Games");
  flow().installNow();
  // A fit folder gets the product folder and a trailing backslash appended: C:\Games becomes
  // C:\Games\<product folder>\.
  EXPECT_EQ(state().FInstallPath, "C:\\Games\\Kelvra Screen Recorder\\");
  EXPECT_TRUE(downloadStarted());
}

TEST_F(InstallerTest, InstallFromTheOptionsPage) {
  open(machineIni("",
                  "C=drive_c,fixed,100000000000\nD=drive_d,fixed,100000000000\n"
                  "F=drive_f,fixed,1000\n"));
  start();
  ASSERT_FALSE(create());
  flow().customize();
  EXPECT_EQ(window.page(), HeadlessPage::kInstallOption);

  // "D:Games" has no backslash after the colon and is refused. Unlike installNow, install resets
  // the field to the default destination.
  window.setPathText("D:Games");
  flow().install();
  EXPECT_EQ(notice.shown().back(), kPathInvalid);
  EXPECT_EQ(window.pathText(), kProgramFilesDestination);
  EXPECT_TRUE(window.installButtonsEnabled());
  EXPECT_TRUE(contains(logMessages(m()), "3 FInstallPath: D:Games"));

  // F is fixed but has only 1000 bytes free, so the full-disk notice appears and the page stays
  // put.
  window.setPathText("F:\\Apps");
  flow().install();
  EXPECT_EQ(notice.shown().back(), kDiskIsFull);
  EXPECT_EQ(window.pathText(), kProgramFilesDestination);
  EXPECT_EQ(window.page(), HeadlessPage::kInstallOption);
  EXPECT_TRUE(window.installButtonsEnabled());
  EXPECT_FALSE(downloadStarted());

  window.setPathText("D:\\Games");
  // Turning both options off is saved as Deskicon=0 and Taskicon=0 right after the InstallPath
  // line.
  window.setInstallOptions(false, false);
  flow().install();
  EXPECT_TRUE(downloadStarted());
  EXPECT_EQ(state().FInstallPath, "D:\\Games\\Kelvra Screen Recorder\\");
  // Installing creates the destination folder on the emulated drive.
  EXPECT_TRUE(folderExists(*m(), "D:\\Games\\Kelvra Screen Recorder"));
  const std::string mainIni = decodeText(test::readFileBytes(m().host(kMainIni)));
  EXPECT_NE(mainIni.find("InstallPath=D:\\Games\\Kelvra Screen Recorder\\\r\nDeskicon=0\r\n"
                         "Taskicon=0"),
            std::string::npos);
}

TEST_F(InstallerTest, BrowseKeepsTheChosenFolderAsItIs) {
  open(machineIni("",
                  "C=drive_c,fixed,100000000000\nD=drive_d,fixed,100000000000\n"
                  "E=drive_e,removable,100000000000\n"));
  start();
  ASSERT_FALSE(create());

  // The chosen folder is kept as it is, dot included, with the product folder and a trailing
  // backslash appended.
  window.setFolderAnswer("D:\\my.apps");
  flow().browseForFolder();
  EXPECT_EQ(window.folderDialogTitle(), "Kelvra Screen Recorder Installer");
  EXPECT_EQ(window.pathText(), "D:\\my.apps\\Kelvra Screen Recorder\\");
  EXPECT_EQ(state().FInstallPath, "D:\\my.apps\\Kelvra Screen Recorder\\");

  // An empty answer changes nothing.
  window.setFolderAnswer("");
  flow().browseForFolder();
  EXPECT_EQ(window.pathText(), "D:\\my.apps\\Kelvra Screen Recorder\\");

  // A removable drive is refused, and the field returns to the default destination rather than to
  // the previous choice.
  window.setFolderAnswer("E:\\Portable");
  flow().browseForFolder();
  EXPECT_EQ(notice.shown(), std::vector<std::string>{kPathInvalid});
  EXPECT_EQ(window.pathText(), kProgramFilesDestination);
  EXPECT_TRUE(contains(logMessages(m()), "1 FInstallPath: E:\\Portable"));
}

TEST_F(InstallerTest, OfferPagesComeBeforeTheDownload) {
  int offerPages = 0;
  int offersLeft = 3;
  // The stub offers up to three pages and counts each page it shows.
  flowSeams.hasOfferPages = [] { return true; };
  flowSeams.showNextOfferPage = [&] {
    if (offersLeft == 0) return false;
    --offersLeft;
    ++offerPages;
    return true;
  };
  start({"/silent"});
  // Even in a silent run the first offer page is shown, and the download waits on kRecom.
  EXPECT_FALSE(create());
  EXPECT_EQ(offerPages, 1);
  EXPECT_EQ(flow().page(), InstallerPage::kRecom);
  EXPECT_FALSE(downloadStarted());

  // "No" shows the next offer page; "Yes" skips the rest and starts the download.
  flow().offerPageDone(false);
  EXPECT_EQ(offerPages, 2);
  EXPECT_EQ(flow().page(), InstallerPage::kRecom);
  flow().offerPageDone(true);
  // The count stays at 2, because "Yes" asks for no further page.
  EXPECT_EQ(offerPages, 2);
  EXPECT_TRUE(downloadStarted());
}

TEST_F(InstallerTest, TheLastOfferPageLeadsToTheDownload) {
  int offerPages = 0;
  flowSeams.hasOfferPages = [] { return true; };
  // Returns true only on the first call. The second request finds no page, so the flow goes on to
  // the download.
  flowSeams.showNextOfferPage = [&] { return ++offerPages == 1; };
  start({"/silent"});
  EXPECT_FALSE(create());
  EXPECT_EQ(flow().page(), InstallerPage::kRecom);
  flow().offerPageDone(false);
  EXPECT_TRUE(downloadStarted());
  // A late answer from an offer frame changes nothing.
  flow().offerPageDone(true);
  EXPECT_EQ(flow().page(), InstallerPage::kDownload);
}

}  // namespace
}  // namespace kvr
