// kvr-installer: builds the machine, the loop, the views, the run with its start-up and page
// flow, and the acquisition below it, and runs them. With a display (and not silent) the views
// are the Qt windows, or in the Windows build the windows on the Windows API; otherwise the run
// goes on without a window.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/headless_progress_view.h"
#include "app/headless_views.h"
#include "app/installer_page_flow.h"
#include "app/installer_run.h"
#include "app/installer_startup.h"
#include "app/offer_seams.h"
#include "base/headless_loop.h"
#include "install/installer_http_settings.h"
#include "install/installer_log.h"
#include "install/product_constants.h"
#include "install/setup_acquisition.h"
#include "net/download/downloader_services.h"
#include "net/hosts/antiban.h"
#include "net/http/builtin_hosts.h"
#include "net/http/http_context.h"
#include "net/http/url_host.h"
#include "offers/offer_images.h"
#include "platform/machine.h"
#include "stats/stats_client.h"
#ifdef KVR_HAVE_WINDOW
#include "ui/qt_session.h"
#endif
#ifdef KVR_HAVE_WIN32_WINDOW
#include "ui_win32/parent_console.h"
#include "ui_win32/win32_session.h"
#endif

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

kvr::AcquisitionServices networkServices(kvr::EventLoop& loop, kvr::HttpContext& http) {
  kvr::AcquisitionServices network;
  network.fetchDownloadInfo = [&http](const std::string& url, std::string& text) {
    return kvr::AntiBanHttpGetStream(http, url, text, "update");
  };
  network.runInBackground = [&http](std::function<void()> work) {
    return http.runInBackground(std::move(work));
  };
  network.downloaderServices = [&loop, &http] {
    return kvr::MachineDownloaderServices(loop, http);
  };
  return network;
}

#if defined(KVR_HAVE_WINDOW) || defined(KVR_HAVE_WIN32_WINDOW)
// bench/startup.sh: KVR_BENCH=shown ends the run as soon as the window is up; KVR_BENCH=install
// presses "Install Now" and leaves from the Finished page at once.
void benchHooks(kvr::EventLoop& loop, kvr::InstallerPageFlow& flow) {
  const char* bench = std::getenv("KVR_BENCH");
  const std::string benchMode = bench ? bench : "";
  if (benchMode == "shown") loop.quit();
  if (benchMode == "install") {
    loop.post([&flow] {
      flow.installNow();
      if (flow.page() == kvr::InstallerPage::kFinished) flow.finish();
    });
  }
}
#endif

#ifdef KVR_HAVE_WIN32_WINDOW
// Whether the window can be shown: KVR_NO_WINDOW unset and a desktop that shows windows.
bool win32WindowAvailable() {
  const char* noWindow = std::getenv("KVR_NO_WINDOW");
  return !(noWindow && *noWindow) && kvr::win32::prepareWindowing();
}

// The interactive run with the windows on the Windows API; ends when the window closes or the
// process is ended. The Recom page keeps its place, but this window shows no offers yet.
int runWin32Windowed(kvr::Machine& machine, const std::vector<std::string>& args) {
  kvr::win32::Session session(machine);
  kvr::HttpContext http(machine, kvr::installerHttpSettings());
  kvr::InstallerRun run(machine, session.window(), session.notice());
  kvr::SetupAcquisition acquisition(machine, session.loop(), networkServices(session.loop(), http));
  // Declared after everything it uses, so it goes first.
  std::unique_ptr<kvr::OfferRun> offers;
  const kvr::OfferRunParts offerParts{&machine, &session.loop(), &http, nullptr,
                                      [&run] { run.endProcess(); }};
  kvr::PageFlowSeams flowSeams;
  session.provideSeams(flowSeams);
  kvr::InstallerPageFlow flow(run, machine, session.loop(), session.window(), session.loading(),
                              session.progress(), &acquisition, std::move(flowSeams));
  session.connect(run, flow);
  kvr::StartupSeams startup;
  startup.createRecommendation = [&](const kvr::RecommendationSetup& setup) {
    offers = kvr::MakeOfferRun(offerParts, setup);
  };
  kvr::InstallerStartup(run, machine, session.window(), args, std::move(startup)).run();
  flow.open();
  benchHooks(session.loop(), flow);
  session.loop().run();
  return 0;
}
#endif

#ifdef KVR_HAVE_WINDOW
// Where the offer archive comes from: the update server.
std::string offerServer() {
  return "http://" + kvr::GetUrlHost(kvr::builtin_hosts::kUpdateServer);
}

// The interactive run with its windows; ends when the window closes or the process is ended.
int runWindowed(int& argc, char** argv, kvr::Machine& machine,
                const std::vector<std::string>& args) {
  kvr::QtSession session(argc, argv, machine);
  kvr::HttpContext http(machine, kvr::installerHttpSettings());
  kvr::StatsClient stats(http);
  kvr::HttpOfferPictureSource pictures(http, session.loop());
  kvr::InstallerRun run(machine, session.window(), session.notice());
  kvr::SetupAcquisition acquisition(machine, session.loop(), networkServices(session.loop(), http));
  // Declared after everything it uses, so it goes first.
  std::unique_ptr<kvr::OfferRun> offers;
  const kvr::OfferRunParts offerParts{&machine,
                                      &session.loop(),
                                      &http,
                                      &stats,
                                      [&run] { run.endProcess(); },
                                      &pictures,
                                      [&session] { session.offersArrivedLate(); }};
  kvr::PageFlowSeams flowSeams;
  session.provideSeams(flowSeams);
  session.provideOfferSeams(flowSeams, offers, run, machine);
  session.setLoadingFetch(kvr::OfferLoadingFetch(offers, offerServer()));
  kvr::InstallerPageFlow flow(run, machine, session.loop(), session.window(), session.loading(),
                              session.progress(), &acquisition, std::move(flowSeams));
  session.connect(run, flow);
  kvr::StartupSeams startup;
  startup.createRecommendation = [&](const kvr::RecommendationSetup& setup) {
    offers = kvr::MakeOfferRun(offerParts, setup);
  };
  kvr::InstallerStartup(run, machine, session.window(), args, std::move(startup)).run();
  flow.open();
  benchHooks(session.loop(), flow);
  session.loop().run();
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef KVR_HAVE_WIN32_WINDOW
  // A GUI program started from a console still reports there.
  kvr::win32::attachParentConsole();
#endif
  std::unique_ptr<kvr::Machine> machine;
  try {
    machine = kvr::openMachine();
  } catch (const std::exception& error) {
    std::cerr << "kvr-installer: cannot open the machine: " << error.what() << '\n';
    return 1;
  }

#ifdef KVR_HAVE_WINDOW
  // kvr-installer --screenshot-tour DIR: every page and dialog in every language, to PNG.
  if (argc == 3 && std::string(argv[1]) == "--screenshot-tour") {
    return kvr::runScreenshotTourApp(argc, argv, *machine, argv[2]);
  }
#endif
#ifdef KVR_HAVE_WIN32_WINDOW
  if (argc == 3 && std::string(argv[1]) == "--screenshot-tour") {
    return kvr::win32::runScreenshotTourApp(*machine, argv[2]);
  }
#endif

  // One copy at a time: a second one ends at once, silently. The mutex lives as long as the
  // process.
  const std::unique_ptr<kvr::NamedMutex> mutex =
      machine->acquireNamedMutex(std::string(kvr::kInstallerMutexName));
  if (!mutex) return 0;
  holdMutexForTesting();

  const std::vector<std::string> args(argv, argv + argc);
#ifdef KVR_HAVE_WINDOW
  if (!kvr::runsSilently(*machine, args) && kvr::windowSystemAvailable()) {
    return runWindowed(argc, argv, *machine, args);
  }
#endif
#ifdef KVR_HAVE_WIN32_WINDOW
  if (!kvr::runsSilently(*machine, args) && win32WindowAvailable()) {
    return runWin32Windowed(*machine, args);
  }
#endif

  kvr::HeadlessLoop loop;
  kvr::HeadlessMainWindow window;
  kvr::HeadlessNoticeView notice(std::cerr);
  kvr::HeadlessLoadingView loading;
  kvr::HeadlessProgressView progress(&std::cout);
  kvr::HttpContext http(*machine, kvr::installerHttpSettings());

  kvr::RunHooks hooks;
  // A silent run keeps exit code 0 whatever happens; standard error says why it failed (the log
  // has it already, in its "Installation failed" line).
  hooks.reportSilentFailure = [](const std::string& reason) {
    std::cerr << "Kelvra installer: " << reason << std::endl;
  };
  kvr::InstallerRun run(*machine, window, notice, std::move(hooks));
  kvr::SetupAcquisition acquisition(*machine, loop, networkServices(loop, http));
  // The controller is made in every run (it picks the product's backup-host list), but a run
  // without a window fetches no offers, shows none and hands nothing over.
  std::unique_ptr<kvr::OfferRun> offers;
  const kvr::OfferRunParts offerParts{machine.get(), &loop, &http, nullptr,
                                      [&run] { run.endProcess(); }};

  kvr::PageFlowSeams flowSeams;
  flowSeams.askQuestion = [&notice](const std::string& question) {
    return notice.showNotice(kvr::NoticeIcon::kQuestion, question, kvr::NoticeButtons::kYesNo);
  };
  kvr::InstallerPageFlow flow(run, *machine, loop, window, loading, progress, &acquisition,
                              std::move(flowSeams));

  kvr::StartupSeams startup;
  startup.createRecommendation = [&](const kvr::RecommendationSetup& setup) {
    offers = kvr::MakeOfferRun(offerParts, setup);
  };
  kvr::InstallerStartup(run, *machine, window, args, std::move(startup)).run();
  flow.open();
  if (window.shown()) {
    if (!run.state().FInnoSetupMode) {
      // Without a display only silent runs can go on.
      std::cerr << "kvr-installer: no display for the installer window; run it with /silent\n";
      return 0;
    }
    // Install-only mode names its setup on the command line: without a window the run goes on
    // as if "Install Now" had been pressed, and leaves from the Finished page at once.
    progress.onFinishedPage = [&loop, &flow](const kvr::FinishedPageDecision&) {
      loop.post([&flow] { flow.finish(); });
    };
    flow.installNow();
  }
  loop.run();
  return 0;
}
