#include "platform/win32/named_mutex_win32.h"

#include <windows.h>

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

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  }
  return out;
}

}  // namespace

std::unique_ptr<NamedMutex> acquireWin32NamedMutex(const std::string& name) {
  const std::wstring wideName = wide(name);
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
