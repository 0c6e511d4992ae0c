// One run of the product's setup, as the Download page needs it: the attribution values written
// (downloaded setup only), a mark left by an earlier installation cleared, the setup started and
// waited for, and afterwards the "InstallFinished" mark read as the verdict. A failed run puts
// the earlier mark back, so that a reinstall that fails leaves the earlier installation as it
// was. The progress shown meanwhile is the caller's.
#pragma once

#include <optional>
#include <string>

#include "install/setup_process.h"
#include "platform/machine.h"
#include "platform/registry_store.h"

namespace kvr {

// What a run needs from the caller: the setup's command line and how to wait.
struct SetupRunRequest {
  std::string setupFile;    // Windows path
  std::string commandLine;  // the switches (setup_command_line.h)
  ClosingQuery closing;     // the window is closing: the wait ends, the setup goes on by itself
  WaitRound waitRound;      // one round of the wait
};

class SetupRun {
 public:
  explicit SetupRun(Machine& machine) : machine_(machine) {}
  SetupRun(const SetupRun&) = delete;
  SetupRun& operator=(const SetupRun&) = delete;

  // The downloaded setup: writes the attribution values (insur, the appended block of the
  // installer's own file), clears the mark and runs the setup through the shell; waits. True
  // when the setup was started.
  bool runDownloaded(const SetupRunRequest& request, const std::string& insur,
                     bool alreadyInstalled);
  // The setup named after "/InnoSetup": clears the mark, then runs the file with a process of
  // its own, or through the shell when that fails; waits. A missing file is not run. True when
  // the setup was started.
  bool runGiven(const SetupRunRequest& request);

  // After the wait: true when the setup marked the installation finished. Otherwise the mark
  // found before the run comes back.
  bool concludeInstalled();

  // While the setup runs (the wait is on).
  bool running() const { return running_; }

 private:
  Machine& machine_;
  // The "InstallFinished" value found before the setup ran.
  std::optional<RegistryValue> previousMark_;
  bool running_ = false;
};

}  // namespace kvr
