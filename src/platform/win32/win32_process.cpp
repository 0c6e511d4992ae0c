/*
 * Wraps Windows process handles as Process objects. startWin32Process launches a command line, and
 * adoptWin32Process takes over a handle obtained elsewhere, such as from ShellExecuteEx. Each
 * Win32Process owns its handle and closes it when destroyed. finished polls without waiting and
 * keeps the exit code once the process has ended.
 */
#include "platform/win32/win32_process.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace kvr {
namespace {

class Win32Process final : public Process {
 public:
  Win32Process(HANDLE process, DWORD id) : process_(process), id_(id) {}
  ~Win32Process() override { ::CloseHandle(process_); }
  Win32Process(const Win32Process&) = delete;
  Win32Process& operator=(const Win32Process&) = delete;

  bool finished() override {
    if (finished_) return true;
    // A zero timeout makes this a poll; a failed wait also reports not finished.
    if (::WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    // exitCode() returns 0 until finished() has returned true once.
    exitCode_ = static_cast<int>(code);
    finished_ = true;
    return true;
  }
  int exitCode() const override { return exitCode_; }
  int pid() const override { return static_cast<int>(id_); }

 private:
  HANDLE process_;
  DWORD id_;
  bool finished_ = false;
  int exitCode_ = 0;
};

}  // namespace

std::unique_ptr<Process> startWin32Process(const std::string& commandLine,
                                           const std::string& workingDirectory,
                                           unsigned long& errorCode) {
  // CreateProcessW may write into the command line, so it gets a copy of its own.
  std::wstring line = wideFromUtf8(commandLine);
  // The terminator becomes part of the string's contents, so the writable buffer that
  // CreateProcessW receives includes it.
  line.push_back(L'\0');
  const std::wstring folder = wideFromUtf8(workingDirectory);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // No handles are inherited and no creation flags are set; an empty folder makes the child start
  // in this process's current directory.
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
    errorCode = ::GetLastError();
    return nullptr;
  }
  ::CloseHandle(info.hThread);
  errorCode = 0;
  return std::make_unique<Win32Process>(info.hProcess, info.dwProcessId);
}

std::unique_ptr<Process> adoptWin32Process(void* processHandle) {
  if (!processHandle) return nullptr;
  HANDLE process = static_cast<HANDLE>(processHandle);
  // GetProcessId returns 0 when it cannot read the id, and that 0 becomes the pid.
  return std::make_unique<Win32Process>(process, ::GetProcessId(process));
}

}  // namespace kvr
