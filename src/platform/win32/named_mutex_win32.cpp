#include "platform/win32/named_mutex_win32.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace kvr {
namespace {

class Win32NamedMutex final : public NamedMutex {
 public:
  explicit Win32NamedMutex(HANDLE handle) : handle_(handle) {}
  ~Win32NamedMutex() override {
    ::ReleaseMutex(handle_);
    ::CloseHandle(handle_);
  }
  Win32NamedMutex(const Win32NamedMutex&) = delete;
  Win32NamedMutex& operator=(const Win32NamedMutex&) = delete;

 private:
  HANDLE handle_;
};

}  // namespace

std::unique_ptr<NamedMutex> acquireWin32NamedMutex(const std::string& name) {
  const std::wstring wideName = wideFromUtf8(name);
  const HANDLE handle = ::CreateMutexW(nullptr, TRUE, wideName.c_str());
  if (handle == nullptr) return nullptr;
  // An existing mutex is not ours even when the call gave a handle to it.
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<Win32NamedMutex>(handle);
}

}  // namespace kvr
