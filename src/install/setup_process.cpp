/*
 * Starts the setup through the shell or as a process of its own, then hands it to one polling
 * wait. Before each round the wait checks the closing query and then the process. A closing window
 * or an ended process therefore stops the wait without a further round.
 */
#include "install/setup_process.h"

#include <chrono>
#include <thread>

#include "install/windows_files.h"
#include "platform/debug_trace.h"

namespace kvr {

namespace {

// Short enough that window messages are still handled often; the sleep keeps the wait from
// spinning.
constexpr std::chrono::milliseconds kWaitRoundSleep{10};

// "C:\A\setup.exe" gives "C:\A\"; a name without a backslash gives an empty folder.
std::string folderOf(const std::string& file) {
  const std::size_t slash = file.find_last_of('\\');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

}  // namespace

WaitRound LoopWaitRound(EventLoop& loop) {
  // The loop is captured by reference, so it must outlive the returned round.
  return [&loop] {
    loop.processPending();
    std::this_thread::sleep_for(kWaitRoundSleep);
  };
}

void WaitForSetupProcess(Process* process, const ClosingQuery& closing, const WaitRound& round) {
  if (process == nullptr) return;
  // Without a closing query only the end of the process stops the wait; without a round the checks
  // follow each other at once.
  while (!(closing && closing()) && !process->finished()) {
    if (round) round();
  }
}

bool SynWaitForProcessEndShellExecute(Machine& machine, const std::string& file,
                                      const std::string& parameters, const ClosingQuery& closing,
                                      const WaitRound& round) {
  std::unique_ptr<Process> process;
  const int result = machine.shellExecute("\"" + file + "\"", parameters, "", &process);
  // Shell results of 32 or less are start errors by the ShellExecute convention; a start that
  // gives no process also counts as not started.
  if (result <= 32 || !process) {
    debugTrace("setup not started through the shell (" + std::to_string(result) + "): " + file);
    return false;
  }
  WaitForSetupProcess(process.get(), closing, round);
  return true;
}

bool RunHiddenAndWait(Machine& machine, const std::string& file, const std::string& parameters,
                      const ClosingQuery& closing, const WaitRound& round) {
  // A missing file returns false before any start is tried.
  if (!fileExists(machine, file)) return false;
  std::unique_ptr<Process> process =
      machine.createProcess("\"" + file + "\" " + parameters, folderOf(file));
  if (!process) return false;
  WaitForSetupProcess(process.get(), closing, round);
  return true;
}

}  // namespace kvr
