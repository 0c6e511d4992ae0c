// The install flow inside a session with headless views: the Download page's cancel, the setup
// run's wait and the Finished page, on fresh emulated machines.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/headless_progress_view.h"
#include "app/install_flow.h"
#include "install/install_mark.h"
#include "net/downloader_services.h"
#include "net/http_context.h"
#include "platform/registry.h"
#include "session_fixture.h"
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

class InstallFlowTest : public test::SessionTest {
 protected:
  // Builds the session and the flow; the session's acquisition seam starts the flow.
  void startFlow(std::vector<std::string> args, const std::string& ini = machineIni()) {
    open(ini);
    seams.startAcquisition = [this] { flow->StartAcquisition(); };
    start(std::move(args));
    http.emplace(*m());
    InstallFlowSeams flowSeams;
    flowSeams.fetchDownloadInfo = [](const std::string&, std::string&) { return false; };
    flowSeams.downloaderServices = [this] { return MachineDownloaderServices(loop, *http); };
    flowSeams.terminateProcess = [] { throw test::ProcessEnded{}; };
    flowSeams.askQuestion = [this](const std::string& question) {
      questions.push_back(question);
      return false;
    };
    flowSeams.waitRound = [this] {
      ++waitRounds;
      if (closeAfterRounds && waitRounds >= *closeAfterRounds) flow->SetClosing();
      loop.processPending();
    };
    flowSeams.animationPause = [] {};
    flow.emplace(session(), *m(), loop, view, std::move(flowSeams));
  }

  // Runs the creation steps and presses "Install Now" when the window came up.
  void install() {
    ASSERT_FALSE(create());
    if (window.shown()) session().installNowFromMain();
  }

  std::optional<HttpContext> http;
  HeadlessProgressView view;
  std::optional<TInstallFlow> flow;
  std::vector<std::string> questions;
  int waitRounds = 0;
  std::optional<int> closeAfterRounds;
};

TEST_F(InstallFlowTest, CancelIsRefusedOnceTheDownloadHasEnded) {
  test::TempDir root;
  fs::create_directories(root.path() / "dl");
  test::writeFileBytes(root.path() / "dl/KVR_Setup.exe", std::string(4 << 20, 'x'));
  test::UpdateServer server({.root = root.path(), .faults = "/dl/* rate 20000\n"});
  const std::string ini =
      machineIni() + "[Hosts]\ndownload.kelvra.com=127.0.0.1:" + std::to_string(server.port()) +
      "\n";
  // The download goes where the test file says, without a download-info file.
  startFlow({}, ini);
  m().writeFile(test::kDownloadFolder + "test.ini",
                "[Test]\nKVR_URL=http://download.kelvra.com/dl/KVR_Setup.exe\n");

  EXPECT_FALSE(flow->CancelDownload()) << "before the download";
  install();
  EXPECT_TRUE(view.downloadCloseEnabled());
  // Progress: at least 50 once reported; a server ignoring ranges cannot push it past 67 %.
  flow->OnSetupDownloadProgress(0.5);
  EXPECT_EQ(view.position(), 50);
  EXPECT_EQ(view.text(), "Installing: 0%");
  flow->OnSetupDownloadProgress(268.0);
  EXPECT_EQ(view.position(), kDownloadPhaseEnd);
  EXPECT_EQ(view.text(), "Installing: 67%");
  EXPECT_EQ(view.taskbarPosition(), kDownloadPhaseEnd);
  EXPECT_EQ(view.taskbarTotal(), kProgressMax);

  EXPECT_TRUE(flow->CancelDownload());
  EXPECT_EQ(questions,
            std::vector<std::string>{
                "Are you sure you want to cancel the installation of Kelvra Screen Recorder?"});

  // The outcome arrives (here: a download that gave up): no question, no resume.
  flow->OnSetupDownloadFinished(false, download_result::kFailed, kSetupFile);
  EXPECT_FALSE(view.downloadCloseEnabled());
  EXPECT_FALSE(flow->CancelDownload());
  EXPECT_EQ(questions.size(), 1u);
  // The failure page follows on the loop's next turn.
  loop.processPending();
  ASSERT_TRUE(view.finishedPage());
  EXPECT_FALSE(view.finishedPage()->success);
  EXPECT_EQ(view.finishedPage()->texts.title, "Installation Failed!");
}

// The earlier installation keeps its mark: the failed run puts back what it cleared.
TEST_F(InstallFlowTest, InstallOnlyRunWithoutMarkFailsDespiteAnEarlierSuccess) {
  startFlow({"/InnoSetup", "C:\\setups\\my setup.exe"});
  m().writeScript("C:\\setups\\my setup.exe", "exit 0\n");
  writeInstallFinished(*m(), 1);
  install();

  EXPECT_TRUE(state().FInstallOnlyProgress);
  EXPECT_TRUE(ReadInstallFinishedMark(*m()));
  EXPECT_TRUE(contains(logMessages(m()),
                       "Installation failed: the setup ended without marking the installation "
                       "as finished"));
  EXPECT_EQ(view.position(), kProgressMax);
  EXPECT_EQ(view.text(), "Installing: 100%");
  EXPECT_EQ(view.taskbarPosition(), kProgressMax);
  EXPECT_TRUE(view.installNowEnabled());
  ASSERT_TRUE(view.finishedPage());
  EXPECT_FALSE(view.finishedPage()->success);
  EXPECT_EQ(view.finishedPage()->texts.buttonCaption, "Close");

  // Closing from the failure page: the configuration is saved, no shortcut in this mode.
  EXPECT_THROW(flow->Finish(), test::ProcessEnded);
  EXPECT_TRUE(view.hidden());
}

TEST_F(InstallFlowTest, ClosingTheWindowEndsTheWaitWithoutAFinishedPage) {
  closeAfterRounds = 3;
  startFlow({"/InnoSetup", "C:\\setups\\slow.exe"});
  m().writeScript("C:\\setups\\slow.exe", "sleep 1\n");
  install();

  EXPECT_EQ(waitRounds, 3);
  EXPECT_FALSE(view.finishedPage());
  EXPECT_FALSE(flow->FinishedPageShown());
  EXPECT_LT(view.position(), kProgressMax);
}

TEST_F(InstallFlowTest, AMissingInstallOnlySetupFails) {
  startFlow({"/InnoSetup", "C:\\setups\\gone.exe"});
  m().writeScript("C:\\setups\\gone.exe", "exit 0\n");
  ASSERT_FALSE(create());
  fs::remove(m().host("C:\\setups\\gone.exe"));
  session().installNowFromMain();
  EXPECT_EQ(waitRounds, 0);
  ASSERT_TRUE(view.finishedPage());
  EXPECT_FALSE(view.finishedPage()->success);
}

}  // namespace
}  // namespace kvr
