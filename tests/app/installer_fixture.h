// An installer run (its start-up and its page flow) on a fresh emulated machine with the headless
// views. Ending the process throws ProcessEnded instead, so that a test can look at what was
// done before.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/headless_progress_view.h"
#include "app/headless_views.h"
#include "app/installer_page_flow.h"
#include "app/installer_run.h"
#include "app/installer_startup.h"
#include "base/headless_loop.h"
#include "base/text.h"
#include "install/product_constants.h"
#include "platform/registry.h"
#include "support/test_machine.h"

namespace kvr::test {

struct ProcessEnded {};

inline constexpr std::uint64_t kMiB = 1024 * 1024;

// machine.ini: C: with room (or as given), Z: (the host root, where the test program lies)
// without.
inline std::string machineIni(const std::string& extraWindows = "",
                              const std::string& drives = "C=drive_c,fixed,100000000000\n") {
  return "[Windows]\nUserName=tester\n" + extraWindows + "[Drives]\nZ=/,fixed,0\n" + drives;
}

inline const std::string kMainIni =
    "C:\\Users\\tester\\AppData\\Roaming\\Kelvra Screen Recorder\\Main.ini";
inline const std::string kLogFile =
    "C:\\ProgramData\\Orbolt\\VDXDownloader\\VDXInstaller_Downloader.log";
inline const std::string kDownloadFolder = "C:\\ProgramData\\Kelvra Screen Recorder\\Downloader\\";
inline const std::string kProgramFilesDestination = "C:\\Program Files\\Kelvra Screen Recorder\\";

// The two lines around the "Install Now" handler, their tick count replaced by "<tick>".
inline const std::string kInstallNowBegin = "lbl_AgreenInstallClick Begin TickCount: <tick>";
inline const std::string kInstallNowEnd = "lbl_AgreenInstallClick End TickCount: <tick>";

// The messages of the installer log, without their time stamps; a tick count (decimal digits
// after "TickCount: ") reads "<tick>".
inline std::vector<std::string> logMessages(const TestMachine& m) {
  std::vector<std::string> messages;
  for (const std::string& line : splitLines(decodeText(readFileBytes(m.host(kLogFile))))) {
    // "yyyy-mm-dd hh:mm:ss zzz message"
    std::string message = line.size() > 24 ? line.substr(24) : line;
    const std::size_t tick = message.find("TickCount: ");
    if (tick != std::string::npos) {
      const std::size_t digits = tick + 11;
      if (digits < message.size() &&
          message.find_first_not_of("0123456789", digits) == std::string::npos) {
        message = message.substr(0, digits) + "<tick>";
      }
    }
    messages.push_back(message);
  }
  return messages;
}

inline void writeUninstallKey(Machine& machine, const std::string& installLocation) {
  TRegistry registry(machine, kKeyAllAccess | kKeyWow64_32Key);
  registry.SetRootKey(RegistryHive::LocalMachine);
  ASSERT_TRUE(registry.OpenKey("\\" + std::string(kUninstallKey), true));
  registry.WriteString(std::string(kInstallLocationValue), installLocation);
}

class InstallerTest : public testing::Test {
 protected:
  void open(const std::string& ini = machineIni()) { machine_.emplace(ini); }

  // Builds the run, its start-up and its page flow with the command line after the program's
  // own path. Without an acquisition the flow ends the run where the download would start.
  void start(std::vector<std::string> args = {}, SetupAcquisition* acquisition = nullptr) {
    if (!machine_) open();
    args.insert(args.begin(), "C:\\Downloads\\installer.exe");
    hooks.terminateProcess = [] { throw ProcessEnded{}; };
    startupSeams.createRecommendation = [this](const RecommendationSetup& setup) {
      recommendation = setup;
    };
    run_.emplace(**machine_, window, notice, hooks);
    flow_.emplace(*run_, **machine_, loop, window, loading, progress, acquisition, flowSeams);
    startup_.emplace(*run_, **machine_, window, std::move(args), startupSeams);
  }

  // Runs the start-up and opens the window (or, silent, installs at once); true when they
  // ended the process.
  bool create() {
    try {
      startup_->run();
      flow_->open();
      return false;
    } catch (const ProcessEnded&) {
      return true;
    }
  }

  // The run got as far as the start of the acquisition (which, without one, ends the run).
  bool downloadStarted() const {
    return flow_->page() == InstallerPage::kDownload && !loop.running();
  }

  TestMachine& m() { return *machine_; }
  InstallerPageFlow& flow() { return *flow_; }
  InstallerRun& run() { return *run_; }
  TInstallerState& state() { return run_->state(); }

  HeadlessLoop loop;
  HeadlessMainWindow window;
  std::ostringstream noticeOut;
  HeadlessNoticeView notice{noticeOut};
  HeadlessLoadingView loading;
  HeadlessProgressView progress;
  RunHooks hooks;
  StartupSeams startupSeams;
  PageFlowSeams flowSeams;
  std::optional<RecommendationSetup> recommendation;

 private:
  std::optional<TestMachine> machine_;
  std::optional<InstallerRun> run_;
  std::optional<InstallerPageFlow> flow_;
  std::optional<InstallerStartup> startup_;
};

}  // namespace kvr::test
