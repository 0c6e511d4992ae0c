// Starting the product's setup and waiting for it without freezing the window: each round of the
// wait sleeps a little and lets pending window messages, timers and animations run. The wait has
// no time limit; it ends when the setup ends or when the window closes (the setup then goes on by
// itself: the installer never kills it).
#pragma once

#include <functional>
#include <string>

#include "base/event_loop.h"
#include "platform/machine.h"

namespace kvr {

// Ends the wait early when it returns true (the window is closing).
using ClosingQuery = std::function<bool()>;
// One round of a wait.
using WaitRound = std::function<void()>;

// The round the installer uses: process pending loop work, then sleep 10 ms.
WaitRound LoopWaitRound(EventLoop& loop);

// Waits until process has ended or closing() holds, running round between checks. A null
// process returns at once.
void WaitForSetupProcess(Process* process, const ClosingQuery& closing, const WaitRound& round);

// Runs file (a Windows path, quoted for the shell) with parameters through the shell's "open",
// without a working folder, and waits. Start errors are ignored: the wait then ends at once.
// True when the setup was started.
bool SynWaitForProcessEndShellExecute(Machine& machine, const std::string& file,
                                      const std::string& parameters, const ClosingQuery& closing,
                                      const WaitRound& round);

// Runs file with a process of its own ("\"file\" parameters", the file's folder as working
// folder) and waits. False, without waiting, when the file does not exist or cannot be
// started; the caller then tries the shell.
bool RunHiddenAndWait(Machine& machine, const std::string& file, const std::string& parameters,
                      const ClosingQuery& closing, const WaitRound& round);

}  // namespace kvr
