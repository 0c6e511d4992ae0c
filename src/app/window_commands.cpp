/*
 * Binds each window command to one page flow method, capturing the flow and the loop by reference,
 * so both must outlive the returned commands.
 */
#include "app/window_commands.h"

#include "app/installer_page_flow.h"
#include "base/event_loop.h"

namespace kvr {

WindowCommands pageFlowCommands(InstallerPageFlow& flow, EventLoop& loop) {
  WindowCommands commands;
  // "Install Now" and "Install" share one handler that acts on the page on show.
  commands.installNow = [&flow] {
    // On the Install Options page the shared handler installs with the chosen options; on any
    // other page it runs Install Now.
    if (flow.page() == InstallerPage::kInstallOption) {
      flow.install();
    } else {
      flow.installNow();
    }
  };
  commands.customize = [&flow] { flow.customize(); };
  commands.back = [&flow] { flow.back(); };
  commands.browse = [&flow] { flow.browseForFolder(); };
  commands.requestClose = [&flow] { flow.requestClose(); };
  commands.queryClose = [&flow] { return flow.queryClose(); };
  commands.closed = [&flow, &loop] {
    // The flow hears of the closing before the loop is told to quit, so its closing work runs
    // while the loop still exists.
    flow.windowClosing();
    loop.quit();
  };
  commands.changeLanguage = [&flow](int index) { flow.changeLanguage(index); };
  commands.openLink = [&flow](int link) { flow.openLicenseLink(link); };
  commands.runNow = [&flow] { flow.runNow(); };
  commands.finishClose = [&flow] { flow.finish(); };
  commands.retry = [&flow] { flow.retry(); };
  return commands;
}

}  // namespace kvr
