#include "install/setup_run.h"

#include "install/attribution.h"
#include "install/install_mark.h"
#include "install/windows_files.h"
#include "platform/debug_trace.h"

namespace kvr {

bool SetupRun::runDownloaded(const SetupRunRequest& request, const std::string& insur,
                             bool alreadyInstalled) {
  std::string blockText;
  WriteAttribution(machine_, insur, machine_.programFile(), blockText, AttributionTarget{},
                   alreadyInstalled);
  // A mark left by an earlier installation must not turn this run into a success.
  ClearInstallFinishedMark(machine_, &previousMark_);
  running_ = true;
  debugTrace("running the setup: " + request.setupFile + " " + request.commandLine);
  const bool started = SynWaitForProcessEndShellExecute(
      machine_, request.setupFile, request.commandLine, request.closing, request.waitRound);
  running_ = false;
  return started;
}

bool SetupRun::runGiven(const SetupRunRequest& request) {
  // The program carries no setup of its own: without the given file the run fails.
  const bool exists = fileExists(machine_, request.setupFile);
  ClearInstallFinishedMark(machine_, &previousMark_);
  if (!exists) return false;
  running_ = true;
  debugTrace("running the setup: " + request.setupFile + " " + request.commandLine);
  const bool started =
      RunHiddenAndWait(machine_, request.setupFile, request.commandLine, request.closing,
                       request.waitRound) ||
      SynWaitForProcessEndShellExecute(machine_, request.setupFile, request.commandLine,
                                       request.closing, request.waitRound);
  running_ = false;
  return started;
}

bool SetupRun::concludeInstalled() {
  if (ReadInstallFinishedMark(machine_)) return true;
  // An earlier installation keeps the mark it had.
  RestoreInstallFinishedMark(machine_, previousMark_);
  return false;
}

}  // namespace kvr
