// The Windows window over a real run, start-up and page flow on the running machine, driven
// through messages to its child windows. A notice is answered by the button a test names, as it
// comes up. Ending the process throws ProcessEnded, outside any window message, so the tests
// stay on paths that end on a page.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/installer_page_flow.h"
#include "app/installer_run.h"
#include "app/installer_startup.h"
#include "app/window_commands.h"
#include "install/installer_http_settings.h"
#include "install/product_constants.h"
#include "install/setup_acquisition.h"
#include "net/download/downloader_services.h"
#include "net/http/http_context.h"
#include "platform/registry.h"
#include "support/test_machine.h"
#include "ui_win32/loading_window.h"
#include "ui_win32/main_window.h"
#include "ui_win32/notice_window.h"
#include "ui_win32/win32_event_loop.h"
#include "ui_win32/win32_session.h"

namespace kvr::test {

struct ProcessEnded {};

struct ShownNotice {
  std::string text;
  std::vector<std::string> buttons;  // the visible ones
};

// An acquisition whose download-info file never comes: the run ends on the failure page.
inline AcquisitionServices unreachableServer(EventLoop& loop, HttpContext& http) {
  AcquisitionServices services;
  services.fetchDownloadInfo = [](const std::string&, std::string&) { return false; };
  services.downloaderServices = [&loop, &http] { return MachineDownloaderServices(loop, http); };
  return services;
}

class Win32WindowTest : public testing::Test {
 protected:
  Win32WindowTest() {
    EXPECT_TRUE(win32::prepareWindowing()) << "no display for windows";
    clearEarlierInstallation();
  }
  ~Win32WindowTest() override { clearEarlierInstallation(); }

  // No earlier installation: the destination is the user's to choose.
  void clearEarlierInstallation() {
    for (const std::uint32_t view : {kKeyWow64_32Key, kKeyWow64_64Key}) {
      TRegistry registry(*machine, kKeyAllAccess | view);
      registry.SetRootKey(RegistryHive::LocalMachine);
      registry.DeleteKey("\\" + std::string(kUninstallKey));
    }
  }

  void start(SetupAcquisition* acquisition = nullptr) {
    window.emplace(*machine);
    notice.setOwner(window->handle());
    notice.shown = [this](HWND shown) {
      ShownNotice seen{win32::noticeText(shown), {}};
      for (const char* name : {"ButtonYes", "ButtonNO", "ButtonOK", "Btn_Close"}) {
        if (HWND button = win32::noticeControl(shown, name); button && IsWindowVisible(button)) {
          seen.buttons.push_back(win32::windowText(button));
        }
      }
      notices.push_back(seen);
      // Answered through the dialog's own button, once its loop runs.
      PostMessageW(win32::noticeControl(shown, answer.c_str()), BM_CLICK, 0, 0);
    };
    loading.setFirstTick(std::chrono::milliseconds(0));
    hooks.terminateProcess = [] { throw ProcessEnded{}; };
    run_.emplace(*machine, *window, notice, hooks);
    notice.setLanguage(&run_->language());
    flowSeams.animationPause = [] {};
    flowSeams.waitRound = [] { win32::pauseWithEvents(std::chrono::milliseconds(10)); };
    flowSeams.askQuestion = [this](const std::string& question) {
      return notice.showNotice(NoticeIcon::kQuestion, question, NoticeButtons::kYesNo);
    };
    flow_.emplace(*run_, *machine, loop, *window, loading, *window, acquisition, flowSeams);
    window->setCommands(pageFlowCommands(*flow_, loop));
    startup_.emplace(*run_, *machine, *window,
                     std::vector<std::string>{"C:\\Downloads\\installer.exe"});
  }

  // Runs the start-up and shows the window on its Main page.
  void create() {
    startup_->run();
    flow_->open();
    win32::pauseWithEvents(std::chrono::milliseconds(20));
  }

  HWND control(std::string_view name) {
    HWND found = window->control(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // A click on a child window, as a person's (or an accessibility client's) would be.
  void press(std::string_view name) { SendMessageW(control(name), BM_CLICK, 0, 0); }
  void key(WPARAM virtualKey) {
    MSG message{GetFocus(), WM_KEYDOWN, virtualKey, 0};
    win32::dispatchMessage(message);
  }

  // Runs the loop until done() holds; false when it did not within the (generous) limit.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      win32::pauseWithEvents(std::chrono::milliseconds(5));
    }
    return true;
  }

  std::string page() const { return window->currentPageName(); }
  InstallerPageFlow& flow() { return *flow_; }
  InstallerRun& run() { return *run_; }

  TestMachine machine;
  win32::Win32EventLoop loop;
  std::optional<win32::MainWindow> window;
  win32::NoticeWindowView notice;
  win32::LoadingWindowView loading;
  RunHooks hooks;
  PageFlowSeams flowSeams;
  std::vector<ShownNotice> notices;
  std::string answer = "ButtonNO";  // the button that answers the next notice

 private:
  std::optional<InstallerRun> run_;
  std::optional<InstallerPageFlow> flow_;
  std::optional<InstallerStartup> startup_;
};

}  // namespace kvr::test
