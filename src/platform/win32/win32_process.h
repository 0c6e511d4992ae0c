// Child processes on Windows: CreateProcessW with the command line as given, polled without
// blocking.
#pragma once

#include <memory>
#include <string>

#include "platform/machine.h"

namespace kvr {

// Starts commandLine (UTF-8; the system splits it) in workingDirectory (empty: the caller's);
// nullptr with errorCode set (a Windows error) when it cannot be started.
std::unique_ptr<Process> startWin32Process(const std::string& commandLine,
                                           const std::string& workingDirectory,
                                           unsigned long& errorCode);

// Takes over a process handle the system gave (ShellExecuteEx, ...); the Process closes it.
std::unique_ptr<Process> adoptWin32Process(void* processHandle);

}  // namespace kvr
