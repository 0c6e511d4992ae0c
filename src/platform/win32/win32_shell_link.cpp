/*
 * Writes and reads .lnk files through the shell's link object. Each call sets up COM for its own
 * duration with ComScope, creates an IShellLinkW through createLink and reaches the file through
 * the object's IPersistFile interface. ComPtr releases each interface as it goes out of scope;
 * because the ComScope is declared first, those releases come before CoUninitialize. Strings cross
 * as UTF-8 and are widened or narrowed at the boundary. The first failing shell call ends the
 * operation with false or nullopt.
 */
#include "platform/win32/win32_shell_link.h"

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>
// clang-format on

#include <vector>

#include "platform/win32/wide_text.h"

namespace kvr {
namespace {

// COM for the lifetime of one call; a thread that already runs COM in another model keeps it.
class ComScope {
 public:
  ComScope() {
    const HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE means the thread already runs COM in another model; COM is usable then,
    // but this scope did not raise the count and must not lower it.
    mustUninitialize_ = SUCCEEDED(result);  // S_FALSE too: the count went up
    usable_ = SUCCEEDED(result) || result == RPC_E_CHANGED_MODE;
  }
  ~ComScope() {
    if (mustUninitialize_) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool usable() const { return usable_; }

 private:
  bool mustUninitialize_ = false;
  bool usable_ = false;
};

// Callers here pass out() or outVoid() only on an empty pointer, since an interface already held
// would be overwritten without Release.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* operator->() const { return p_; }
  T** out() { return &p_; }
  void** outVoid() { return reinterpret_cast<void**>(&p_); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

bool createLink(ComPtr<IShellLinkW>& link) {
  return SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkW, link.outVoid()));
}

}  // namespace

bool writeWin32ShellLink(const std::string& lnkPath, const ShellLink& link) {
  // An empty path or target is refused before COM is touched.
  if (lnkPath.empty() || link.target.empty()) return false;
  ComScope com;
  if (!com.usable()) return false;
  ComPtr<IShellLinkW> shellLink;
  if (!createLink(shellLink)) return false;
  if (FAILED(shellLink->SetPath(wideFromUtf8(link.target).c_str())) ||
      FAILED(shellLink->SetArguments(wideFromUtf8(link.arguments).c_str())) ||
      FAILED(shellLink->SetWorkingDirectory(wideFromUtf8(link.workingDirectory).c_str())) ||
      FAILED(shellLink->SetDescription(wideFromUtf8(link.description).c_str()))) {
    return false;
  }
  // Without an icon location, iconIndex is not written either.
  if (!link.iconLocation.empty() &&
      FAILED(shellLink->SetIconLocation(wideFromUtf8(link.iconLocation).c_str(), link.iconIndex))) {
    return false;
  }
  ComPtr<IPersistFile> file;
  if (FAILED(shellLink->QueryInterface(IID_IPersistFile, file.outVoid()))) return false;
  // TRUE makes lnkPath the object's current file after the save.
  return SUCCEEDED(file->Save(wideFromUtf8(lnkPath).c_str(), TRUE));
}

std::optional<ShellLink> readWin32ShellLink(const std::string& lnkPath) {
  ComScope com;
  if (!com.usable()) return std::nullopt;
  ComPtr<IShellLinkW> shellLink;
  if (!createLink(shellLink)) return std::nullopt;
  ComPtr<IPersistFile> file;
  if (FAILED(shellLink->QueryInterface(IID_IPersistFile, file.outVoid())) ||
      FAILED(file->Load(wideFromUtf8(lnkPath).c_str(), STGM_READ))) {
    return std::nullopt;
  }
  // The interface's strings are limited to what the format holds.
  std::vector<wchar_t> buffer(32768, L'\0');
  const int size = static_cast<int>(buffer.size());
  auto text = [&]() { return utf8FromWide(buffer.data()); };
  ShellLink link;
  // SLGP_RAWPATH gives the path as stored, without expanding environment variables.
  if (FAILED(shellLink->GetPath(buffer.data(), size, nullptr, SLGP_RAWPATH))) return std::nullopt;
  link.target = text();
  // Clearing the first character makes a getter that succeeds without writing give an empty field
  // instead of the previous one.
  buffer[0] = L'\0';
  if (FAILED(shellLink->GetArguments(buffer.data(), size))) return std::nullopt;
  link.arguments = text();
  buffer[0] = L'\0';
  if (FAILED(shellLink->GetWorkingDirectory(buffer.data(), size))) return std::nullopt;
  link.workingDirectory = text();
  buffer[0] = L'\0';
  if (FAILED(shellLink->GetDescription(buffer.data(), size))) return std::nullopt;
  link.description = text();
  buffer[0] = L'\0';
  int iconIndex = 0;
  if (FAILED(shellLink->GetIconLocation(buffer.data(), size, &iconIndex))) return std::nullopt;
  link.iconLocation = text();
  link.iconIndex = iconIndex;
  return link;
}

}  // namespace kvr
