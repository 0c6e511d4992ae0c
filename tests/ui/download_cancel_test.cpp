// The Download page's close button against the real local update server: the download pauses
// for the question, "No" lets it go on (also when answered before the loop turns), "Yes" leaves
// with the configuration saved and the shortcut left for a later run.
#include <QProgressBar>
#include <QPushButton>

#include <filesystem>

#include "install/setup_acquisition.h"
#include "net/download/downloader_services.h"
#include "net/http/http_context.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"
#include "support/update_server.h"
#include "window_fixture.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

const std::string kCancelQuestion =
    "Are you sure you want to cancel the installation of Kelvra Screen Recorder?";
const std::string kShortcut = "C:\\Users\\tester\\Desktop\\Kelvra Screen Recorder Installer.lnk";

class DownloadCancel : public test::WindowTest {
 protected:
  void SetUp() override {
    fs::create_directories(root.path() / "dl");
    test::writeFileBytes(root.path() / "dl/KVR_Setup.exe", std::string(4 << 20, 'x'));
    server.emplace(test::UpdateServerOptions{.root = root.path(), .faults = "/dl/* rate 40000\n"});
    open(test::machineIni() +
         "[Hosts]\ndownload.kelvra.com=127.0.0.1:" + std::to_string(server->port()) + "\n");
    // The download goes where the test file says, without a download-info file.
    m().writeFile(test::kDownloadFolder + "test.ini",
                  "[Test]\nKVR_URL=http://download.kelvra.com/dl/KVR_Setup.exe\n");
    http.emplace(*m());
    AcquisitionServices services;
    services.fetchDownloadInfo = [](const std::string&, std::string&) { return false; };
    services.downloaderServices = [this] { return MachineDownloaderServices(loop, *http); };
    acquisition.emplace(*m(), loop, std::move(services));
    start({}, &*acquisition);
    create();
    closeButton = button("BtnClose_DownloadPg");
    bar = test::child<QProgressBar>(*window, "imgProgress_DP");
  }

  // The bar moves on from where it stands now.
  bool downloadGoesOn() {
    const int from = bar->value();
    return runUntil([&] { return bar->value() > from; });
  }

  test::TempDir root;
  std::optional<test::UpdateServer> server;
  std::optional<HttpContext> http;
  std::optional<SetupAcquisition> acquisition;
  QPushButton* closeButton = nullptr;
  QProgressBar* bar = nullptr;
};

TEST_F(DownloadCancel, NoGoesOnAndYesLeaves) {
  EXPECT_FALSE(closeButton->isEnabled()) << "before the setup download";
  button("lbl_AgreenInstall")->click();
  EXPECT_EQ(page(), "PageTab_Download");
  ASSERT_TRUE(runUntil([&] { return closeButton->isEnabled() && bar->value() >= 50; }));

  // "No" in the dialog: its own loop turns while the download is paused.
  answer("ButtonNO");
  closeButton->click();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, kCancelQuestion);
  EXPECT_TRUE(acquisition->downloading());
  EXPECT_TRUE(downloadGoesOn());

  // "No" before the loop turns at all.
  immediateAnswer = false;
  closeButton->click();
  EXPECT_EQ(notices.size(), 2u);
  EXPECT_TRUE(downloadGoesOn());
  EXPECT_FALSE(state().FCloseRequested);
  EXPECT_FALSE(fs::exists(m().host(kShortcut)));

  // "Yes": the configuration is saved and the shortcut left before the run ends.
  immediateAnswer.reset();
  answer("ButtonYes");
  EXPECT_THROW(closeButton->click(), test::ProcessEnded);
  EXPECT_TRUE(fs::exists(m().host(kShortcut)));
  EXPECT_TRUE(fs::exists(m().host(test::kMainIni)));
}

}  // namespace
}  // namespace kvr
