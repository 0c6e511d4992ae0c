// The page flow from "Install Now" on, with headless views and a real acquisition: the Download
// page's cancel, the setup run's wait and the Finished page, on fresh emulated machines.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>

#include "base/clock.h"
#include "base/md5.h"
#include "base/text.h"
#include "i18n/language_names.h"
#include "install/install_mark.h"
#include "install/setup_acquisition.h"
#include "installer_fixture.h"
#include "net/download/downloader_services.h"
#include "net/http/http_context.h"
#include "platform/registry.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"
#include "support/update_server.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::logMessages;
using test::machineIni;

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

const std::string kSetupFile = test::kDownloadFolder + "KVR_Setup.exe";

void writeInstallFinished(Machine& machine, std::int32_t value) {
  TRegistry registry(machine, kKeyAllAccess | kKeyWow64_32Key);
  registry.SetRootKey(RegistryHive::CurrentUser);
  ASSERT_TRUE(registry.OpenKey("\\" + std::string(kProductUserKey), true));
  registry.WriteInteger(std::string(kInstallFinishedValue), value);
}

class PageFlowTest : public test::InstallerTest {
 protected:
  // Builds the run, its start-up and its page flow over an acquisition that downloads through
  // the machine's network (the download-info fetch finds nothing).
  void startFlow(std::vector<std::string> args, const std::string& ini = machineIni()) {
    open(ini);
    http.emplace(*m());
    AcquisitionServices services;
    services.fetchDownloadInfo = fetchInfo;
    services.runInBackground = runInBackground;
    services.downloaderServices = [this] { return MachineDownloaderServices(loop, *http); };
    services.clock = &clock;
    acquisition.emplace(*m(), loop, std::move(services));
    flowSeams.askQuestion = [this](const std::string& question) {
      questions.push_back(question);
      if (whileAsking) whileAsking();
      return answerYes;
    };
    flowSeams.waitRound = [this] {
      ++waitRounds;
      if (closeAfterRounds && waitRounds >= *closeAfterRounds) flow().windowClosing();
      if (eachWaitRound) eachWaitRound();
      loop.processPending();
    };
    flowSeams.animationPause = [] {};
    start(std::move(args), &*acquisition);
  }

  // Runs the creation steps and presses "Install Now" when the window came up.
  void install() {
    ASSERT_FALSE(create());
    if (window.shown()) flow().installNow();
  }

  // A server on loopback that serves a 4 MiB setup slowly, and the machine that reaches it.
  std::string slowSetupServer(test::TempDir& root) {
    fs::create_directories(root.path() / "dl");
    test::writeFileBytes(root.path() / "dl/KVR_Setup.exe", std::string(4 << 20, 'x'));
    server.emplace(test::UpdateServerOptions{.root = root.path(), .faults = "/dl/* rate 20000\n"});
    return machineIni() +
           "[Hosts]\ndownload.kelvra.com=127.0.0.1:" + std::to_string(server->port()) + "\n";
  }

  // A machine whose download server is the local update server, serving dl/KVR_Setup.exe with
  // the given faults; the test file points the setup download there (no download-info file).
  void serveSetup(const std::string& body, const std::string& faults,
                  const std::string& testIniExtra = "") {
    fs::create_directories(root.path() / "dl");
    test::writeFileBytes(root.path() / "dl/KVR_Setup.exe", body);
    server.emplace(test::UpdateServerOptions{.root = root.path(), .faults = faults});
    startFlow({}, machineIni() + "[Hosts]\ndownload.kelvra.com=127.0.0.1:" +
                      std::to_string(server->port()) + "\n");
    writeTestIni(testIniExtra);
  }
  void writeTestIni(const std::string& extra) {
    m().writeFile(test::kDownloadFolder + "test.ini",
                  "[Test]\nKVR_URL=http://download.kelvra.com/dl/KVR_Setup.exe\n" + extra);
  }

  ManualClock clock;
  test::TempDir root;
  std::optional<test::UpdateServer> server;
  std::optional<HttpContext> http;
  std::optional<SetupAcquisition> acquisition;
  // The acquisition's services (by default the info fetch finds nothing, on the caller's thread).
  std::function<bool(const std::string&, std::string&)> fetchInfo =
      [](const std::string&, std::string&) { return false; };
  std::function<bool(std::function<void()>)> runInBackground;
  // The cancel question: what happens while it is open, and its answer.
  std::function<void()> whileAsking;
  // Runs in every round of the setup wait.
  std::function<void()> eachWaitRound;
  bool answerYes = false;
  std::vector<std::string> questions;
  int waitRounds = 0;
  std::optional<int> closeAfterRounds;
};

TEST_F(PageFlowTest, CancelIsRefusedOnceTheDownloadHasEnded) {
  test::TempDir root;
  const std::string ini = slowSetupServer(root);
  // The download goes where the test file says, without a download-info file.
  startFlow({}, ini);
  m().writeFile(test::kDownloadFolder + "test.ini",
                "[Test]\nKVR_URL=http://download.kelvra.com/dl/KVR_Setup.exe\n");

  EXPECT_FALSE(flow().cancelDownload()) << "before the download";
  install();
  EXPECT_TRUE(progress.downloadCloseEnabled());
  // Progress: at least 50 once reported; a server ignoring ranges cannot push it past 67 %.
  flow().setupDownloadProgress(0.5);
  EXPECT_EQ(progress.position(), 50);
  EXPECT_EQ(progress.text(), "Installing: 0%");
  flow().setupDownloadProgress(268.0);
  EXPECT_EQ(progress.position(), kDownloadPhaseEnd);
  EXPECT_EQ(progress.text(), "Installing: 67%");
  EXPECT_EQ(progress.taskbarPosition(), kDownloadPhaseEnd);
  EXPECT_EQ(progress.taskbarTotal(), kProgressMax);

  EXPECT_TRUE(flow().cancelDownload());
  EXPECT_EQ(questions,
            std::vector<std::string>{
                "Are you sure you want to cancel the installation of Kelvra Screen Recorder?"});

  // The outcome arrives (here: a download that gave up): no question, no resume.
  acquisition->setupDownloadFinished(false, download_result::kFailed, kSetupFile);
  EXPECT_FALSE(progress.downloadCloseEnabled());
  EXPECT_FALSE(flow().cancelDownload());
  EXPECT_EQ(questions.size(), 1u);
  // The failure page follows on the loop's next turn.
  loop.processPending();
  EXPECT_EQ(flow().page(), InstallerPage::kFinished);
  ASSERT_TRUE(progress.finishedPage());
  EXPECT_FALSE(progress.finishedPage()->success);
  EXPECT_EQ(progress.finishedPage()->texts.title, "Installation Failed!");
}

// A server that stalls must not stop the window: the download-info file is fetched on another
// thread, and the setup download starts on the loop once it is there.
TEST_F(PageFlowTest, TheDownloadInfoIsFetchedOffTheLoopsThread) {
  test::TempDir root;
  const std::string ini = slowSetupServer(root);
  std::thread worker;
  std::thread::id fetchThread;
  fetchInfo = [&](const std::string&, std::string& text) {
    fetchThread = std::this_thread::get_id();
    text = "[Option]\r\nURL=http://download.kelvra.com/dl/KVR_Setup.exe\r\n";
    return true;
  };
  runInBackground = [&](std::function<void()> work) {
    worker = std::thread(std::move(work));
    return true;
  };
  startFlow({}, ini);
  install();
  EXPECT_EQ(flow().page(), InstallerPage::kDownload);
  EXPECT_FALSE(progress.downloadCloseEnabled()) << "the setup download waits for the info file";

  if (worker.joinable()) worker.join();
  EXPECT_NE(fetchThread, std::this_thread::get_id());
  loop.processPending();
  EXPECT_TRUE(progress.downloadCloseEnabled());
  EXPECT_EQ(acquisition->setupURL(), "http://download.kelvra.com/dl/KVR_Setup.exe");
}

// The download's verdict (here a verified file) arrives while the cancel question is open: it
// waits for the answer. "Yes" leaves without running the setup; "No" goes on to the setup run.
class VerdictDuringQuestion : public PageFlowTest, public testing::WithParamInterface<bool> {};

TEST_P(VerdictDuringQuestion, WaitsForTheAnswer) {
  const bool yes = GetParam();
  {
    test::TempDir root;
    const std::string ini = slowSetupServer(root);
    startFlow({}, ini);
    m().writeFile(test::kDownloadFolder + "test.ini",
                  "[Test]\nKVR_URL=http://download.kelvra.com/dl/KVR_Setup.exe\n");
    install();
    ASSERT_TRUE(progress.downloadCloseEnabled());

    bool setupStartedDuringQuestion = true;
    whileAsking = [&] {
      acquisition->setupDownloadFinished(true, download_result::kComplete, kSetupFile);
      loop.processPending();
      loop.processPending();
      setupStartedDuringQuestion =
          progress.finishedPage().has_value() || flow().page() != InstallerPage::kDownload;
    };
    answerYes = yes;
    if (yes) {
      EXPECT_THROW(flow().cancelDownload(), test::ProcessEnded);
    } else {
      EXPECT_TRUE(flow().cancelDownload());
    }
    EXPECT_FALSE(setupStartedDuringQuestion);
    whileAsking = nullptr;
    loop.processPending();
    if (yes) {
      EXPECT_FALSE(progress.finishedPage());
      EXPECT_EQ(flow().page(), InstallerPage::kDownload);
    } else {
      EXPECT_FALSE(progress.downloadCloseEnabled());
      EXPECT_EQ(flow().page(), InstallerPage::kFinished) << "the setup ran after the answer";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, VerdictDuringQuestion, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Yes" : "No";
                         });

// A download that stays quiet says so in the progress text until data comes again; the time of
// the cancel question does not count.
TEST_F(PageFlowTest, AQuietDownloadSaysItIsReconnectingUntilDataComesAgain) {
  using namespace std::chrono_literals;
  serveSetup(std::string(4 << 20, 'x'), "/dl/* rate 40000\n");
  install();
  ASSERT_TRUE(loop.runUntil([&] { return progress.position() >= 200; }, 60s));
  const std::string waiting = " \u2014 Waiting for the server, reconnecting...";
  EXPECT_FALSE(progress.text().ends_with(waiting));

  clock.advance(kTransferQuietLimit + 1s);
  acquisition->checkTransfer();
  EXPECT_TRUE(progress.text().starts_with("Installing: ")) << progress.text();
  EXPECT_TRUE(progress.text().ends_with(waiting)) << progress.text();
  // A new attempt that has nothing yet does not run the bar back.
  const int position = progress.position();
  flow().setupDownloadProgress(0.0);
  EXPECT_EQ(progress.position(), position);
  ASSERT_TRUE(loop.runUntil([&] { return !progress.text().ends_with(waiting); }, 60s));
  EXPECT_TRUE(progress.text().starts_with("Installing: ")) << progress.text();

  // A long question: no waiting while paused, nor right after the answer.
  whileAsking = [&] {
    clock.advance(60s);
    acquisition->checkTransfer();
  };
  EXPECT_TRUE(flow().cancelDownload());
  acquisition->checkTransfer();
  EXPECT_FALSE(progress.text().ends_with(waiting));
}

// A download that failed says why under the design's texts; "Try again" starts the acquisition
// over (a fresh downloader with its own re-download count, the test file read again).
TEST_F(PageFlowTest, AFailedDownloadSaysWhyAndTryAgainStartsOver) {
  const std::string body(64 << 10, 'x');
  serveSetup(body, "", "MD5=00000000000000000000000000000000\n");
  EXPECT_FALSE(flow().retry()) << "only from the failure page";
  install();
  ASSERT_TRUE(loop.runUntil([&] { return flow().page() == InstallerPage::kFinished; },
                            std::chrono::seconds(60)));
  ASSERT_TRUE(progress.finishedPage());
  const FinishedPageTexts texts = progress.finishedPage()->texts;
  EXPECT_EQ(texts.title, "Installation Failed!");
  EXPECT_EQ(texts.cause,
            "The downloaded file was damaged: it did not match its checksum, though it was "
            "downloaded 4 times.");
  EXPECT_EQ(texts.retryCaption, "Try again");

  // The right MD5 now: the download starts over, verifies and runs the (unrunnable) file.
  writeTestIni("MD5=" + Md5Hex(body) + "\n");
  progress.onFinishedPage = nullptr;
  EXPECT_TRUE(flow().retry());
  EXPECT_EQ(flow().page(), InstallerPage::kDownload);
  ASSERT_TRUE(loop.runUntil([&] { return flow().page() == InstallerPage::kFinished; },
                            std::chrono::seconds(60)));
  EXPECT_NE(progress.finishedPage()->texts.cause, texts.cause);
  EXPECT_TRUE(contains(logMessages(m()),
                       "Installation failed: the setup could not be started: " + kSetupFile))
      << "the verified file went on to the run";
}

// The bar's last run to its end belongs to a verified setup: a file that no MD5 could check is
// still run (it has the announced size and is a program), but the bar stays where the wait left
// it.
TEST_F(PageFlowTest, TheBarRunsToItsEndOnlyAfterAVerifiedSetup) {
  std::string program(8192, '\0');
  program.replace(0, 2, "MZ");
  program[0x3C] = '\x80';
  program.replace(0x80, 4, std::string("PE\0\0", 4));
  serveSetup(program, "");
  install();
  ASSERT_TRUE(loop.runUntil([&] { return flow().page() == InstallerPage::kFinished; },
                            std::chrono::seconds(60)));
  EXPECT_TRUE(contains(logMessages(m()),
                       "Installation failed: the setup could not be started: " + kSetupFile))
      << "the unverified file went on to the run";
  EXPECT_LT(progress.position(), kProgressMax);
  EXPECT_NE(progress.text(), "Installing: 100%");
}

// The earlier installation keeps its mark: the failed run puts back what it cleared.
TEST_F(PageFlowTest, InstallOnlyRunWithoutMarkFailsDespiteAnEarlierSuccess) {
  startFlow({"/InnoSetup", "C:\\setups\\my setup.exe"});
  m().writeScript("C:\\setups\\my setup.exe", "exit 0\n");
  writeInstallFinished(*m(), 1);
  install();

  EXPECT_TRUE(state().FInstallOnlyProgress);
  EXPECT_TRUE(ReadInstallFinishedMark(*m()));
  EXPECT_TRUE(contains(logMessages(m()),
                       "Installation failed: the setup ended without marking the installation "
                       "as finished"));
  EXPECT_EQ(progress.position(), kProgressMax);
  EXPECT_EQ(progress.text(), "Installing: 100%");
  EXPECT_EQ(progress.taskbarPosition(), kProgressMax);
  EXPECT_TRUE(progress.installNowEnabled());
  ASSERT_TRUE(progress.finishedPage());
  EXPECT_FALSE(progress.finishedPage()->success);
  EXPECT_EQ(progress.finishedPage()->texts.buttonCaption, "Close");

  // Closing from the failure page: the configuration is saved, no shortcut in this mode.
  EXPECT_THROW(flow().finish(), test::ProcessEnded);
  EXPECT_TRUE(progress.hidden());
}

TEST_F(PageFlowTest, ClosingTheWindowEndsTheWaitWithoutAFinishedPage) {
  closeAfterRounds = 3;
  startFlow({"/InnoSetup", "C:\\setups\\slow.exe"});
  m().writeScript("C:\\setups\\slow.exe", "sleep 1\n");
  install();

  EXPECT_EQ(waitRounds, 3);
  EXPECT_FALSE(progress.finishedPage());
  EXPECT_NE(flow().page(), InstallerPage::kFinished);
  EXPECT_LT(progress.position(), kProgressMax);
}

TEST_F(PageFlowTest, AMissingInstallOnlySetupFails) {
  startFlow({"/InnoSetup", "C:\\setups\\gone.exe"});
  m().writeScript("C:\\setups\\gone.exe", "exit 0\n");
  ASSERT_FALSE(create());
  fs::remove(m().host("C:\\setups\\gone.exe"));
  flow().installNow();
  EXPECT_EQ(waitRounds, 0);
  ASSERT_TRUE(progress.finishedPage());
  EXPECT_FALSE(progress.finishedPage()->success);
}

}  // namespace
}  // namespace kvr

namespace kvr {
namespace {

// The cancel question of the Download page has a default text of its own, shown when the
// language file lacks the key; the close question's differs.
TEST_F(PageFlowTest, TheDownloadCancelQuestionHasItsOwnDefaultText) {
  test::TempDir root;
  startFlow({}, slowSetupServer(root));
  m().writeFile(test::kDownloadFolder + "test.ini",
                "[Test]\nKVR_URL=http://download.kelvra.com/dl/KVR_Setup.exe\n");
  install();
  ASSERT_TRUE(
      loop.runUntil([&] { return progress.downloadCloseEnabled(); }, std::chrono::seconds(60)));
  run().language().LoadFromStream("[KVR_M]\nM_NoticeOK=OK\n");
  EXPECT_TRUE(flow().cancelDownload());
  EXPECT_EQ(questions, std::vector<std::string>{
                           "Are you sure to cancel the installation of Kelvra Screen Recorder?"});
}

// A successful run to its end through the flow: "Run Now" starts the product in its folder,
// removes the installer's shortcut and writes the chosen language into Main.ini, the beta
// product's own when the installed product is a beta build.
class SuccessfulRun : public PageFlowTest, public testing::WithParamInterface<bool> {};

TEST_P(SuccessfulRun, RunNowStartsTheProductAndRemembersTheLanguage) {
  const bool beta = GetParam();
  startFlow({"/InnoSetup", "C:\\setups\\setup.exe"});
  const fs::path release = m().prefix() / "release";
  m().writeScript("C:\\setups\\setup.exe",
                  "i=0; while [ ! -e '" + release.string() +
                      "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n");
  const fs::path record = m().prefix() / "product-record";
  m().writeScript(test::kProgramFilesDestination + "Kelrec.exe",
                  "pwd -P > '" + record.string() + "'\n");
  if (beta) {
    // The product's folder in the 32-bit Program Files, where a beta build keeps its mark.
    m().writeFile("C:\\Program Files (x86)\\Kelvra Screen Recorder\\Update\\Update.ini",
                  "[Beta]\nver1=1\n");
  }
  const std::string shortcut = "C:\\Users\\tester\\Desktop\\Kelvra Screen Recorder Installer.lnk";
  m().writeFile(shortcut, "lnk");
  // The setup marks the installation as finished while the installer waits for it.
  eachWaitRound = [&] {
    if (fs::exists(release)) return;
    writeInstallFinished(*m(), 1);
    test::writeFileBytes(release, "");
  };
  ASSERT_FALSE(create());
  flow().changeLanguage(static_cast<int>(*languageBoxIndex("German")));
  flow().installNow();
  ASSERT_EQ(flow().page(), InstallerPage::kFinished);
  ASSERT_TRUE(progress.finishedPage());
  EXPECT_TRUE(progress.finishedPage()->success);

  EXPECT_THROW(flow().runNow(), test::ProcessEnded);
  EXPECT_FALSE(fs::exists(m().host(shortcut)));
  const std::string betaIni =
      "C:\\Users\\tester\\AppData\\Roaming\\Kelvra Screen Recorder Beta\\Main.ini";
  const std::string written = beta ? betaIni : test::kMainIni;
  const std::string other = beta ? test::kMainIni : betaIni;
  EXPECT_NE(decodeText(test::readFileBytes(m().host(written))).find("Language=German"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(m().host(other)));
  // The product runs on its own, in its folder.
  for (int i = 0; i < 2000 && test::readFileBytes(record).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(fs::path(splitLines(test::readFileBytes(record)).at(0)),
            fs::canonical(m().host(test::kProgramFilesDestination)));
}

INSTANTIATE_TEST_SUITE_P(Products, SuccessfulRun, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Beta" : "Release";
                         });

}  // namespace
}  // namespace kvr
