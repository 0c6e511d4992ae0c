// kvr-installer: builds the machine, the loop, the views and the session, and runs them.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/headless_progress_view.h"
#include "app/headless_views.h"
#include "app/install_flow.h"
#include "app/installer_session.h"
#include "base/headless_loop.h"
#include "install/product_constants.h"
#include "net/antiban.h"
#include "net/downloader_services.h"
#include "net/http_context.h"
#include "platform/machine.h"

namespace {

// Tests start a second copy while this one holds the single-instance mutex: with
// KVR_TEST_HOLD_MUTEX set, say so on standard output and wait until standard input closes.
void holdMutexForTesting() {
  const char* hold = std::getenv("KVR_TEST_HOLD_MUTEX");
  if (!hold || !*hold) return;
  std::cout << "holding " << kvr::kInstallerMutexName << std::endl;
  while (std::getchar() != EOF) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<kvr::Machine> machine;
  try {
    machine = kvr::openMachine();
  } catch (const std::exception& error) {
    std::cerr << "kvr-installer: cannot open the machine: " << error.what() << '\n';
    return 1;
  }

  // One copy at a time: a second one ends at once, silently. The mutex lives as long as the
  // process.
  const std::unique_ptr<kvr::NamedMutex> mutex =
      machine->acquireNamedMutex(std::string(kvr::kInstallerMutexName));
  if (!mutex) return 0;
  holdMutexForTesting();

  kvr::HeadlessLoop loop;
  kvr::HeadlessMainWindow window;
  kvr::HeadlessNoticeView notice(std::cerr);
  kvr::HeadlessLoadingView loading;
  kvr::HeadlessProgressView progress(&std::cout);
  kvr::HttpContext http(*machine);

  // The flow needs the session and the session starts the flow: the seam reaches it through
  // this pointer, set before the session's creation steps run.
  std::unique_ptr<kvr::TInstallFlow> flow;
  kvr::SessionSeams seams;
  seams.startAcquisition = [&flow] { flow->StartAcquisition(); };
  // A silent run keeps exit code 0 whatever happens; standard error says why it failed.
  seams.reportSilentFailure = [](const std::string& reason) {
    std::cerr << "Kelvra installer: " << reason << std::endl;
  };
  kvr::TInstallerSession session(*machine, loop, window, notice, loading,
                                 std::vector<std::string>(argv, argv + argc), std::move(seams));

  kvr::InstallFlowSeams flowSeams;
  flowSeams.fetchDownloadInfo = [&http](const std::string& url, std::string& text) {
    return kvr::AntiBanHttpGetStream(http, url, text, "update");
  };
  flowSeams.downloaderServices = [&loop, &http] {
    return kvr::MachineDownloaderServices(loop, http);
  };
  flowSeams.desktopIconChecked = [&window] { return window.desktopIconChecked(); };
  flowSeams.taskbarPinChecked = [&window] { return window.taskbarPinChecked(); };
  flowSeams.askQuestion = [&notice](const std::string& question) {
    return notice.showNotice(kvr::NoticeIcon::kQuestion, question, kvr::NoticeButtons::kYesNo);
  };
  flow =
      std::make_unique<kvr::TInstallFlow>(session, *machine, loop, progress, std::move(flowSeams));
  session.create();
  if (window.shown()) {
    if (!session.state().FInnoSetupMode) {
      // Until the window toolkit is part of the build only silent runs can go on.
      std::cerr << "kvr-installer: this build has no installer window; run it with /silent\n";
      return 0;
    }
    // Install-only mode names its setup on the command line: without a window the run goes on
    // as if "Install Now" had been pressed, and leaves from the Finished page at once.
    progress.onFinishedPage = [&loop, &flow](const kvr::FinishedPageDecision&) {
      loop.post([&flow] { flow->Finish(); });
    };
    session.installNowFromMain();
  }
  loop.run();
  return 0;
}
