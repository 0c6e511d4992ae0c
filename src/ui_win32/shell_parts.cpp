/*
 * Wraps three shell services that work independently: the folder chooser, a window's taskbar
 * progress and its tray icon. chooseFolderWithShell creates and releases its dialog on each call;
 * TaskbarProgress creates the taskbar object on the first show and keeps it until destruction;
 * TrayIcon keeps one NOTIFYICONDATAW so that the add, modify and delete calls name the same icon.
 * When a service fails, the feature is just left out: an empty string, no progress or no icon.
 */
#include "ui_win32/shell_parts.h"

#include <filesystem>

namespace kvr::win32 {

namespace {

// The folder itself when it exists, else its nearest existing parent; empty when none.
std::wstring existingFolder(const std::string& start) {
  // Walks up from start until it finds a directory; with the error_code, an unreadable path counts
  // as not a folder instead of throwing. A root is its own parent_path, which ends the loop. From
  // C:\A\B, where only C:\A exists, the result is C:\A.
  std::error_code error;
  std::filesystem::path folder(wide(start));
  while (!folder.empty()) {
    if (std::filesystem::is_directory(folder, error)) return folder.wstring();
    if (folder == folder.parent_path()) break;
    folder = folder.parent_path();
  }
  return {};
}

}  // namespace

std::string chooseFolderWithShell(HWND owner, const std::string& title, const std::string& start) {
  IFileOpenDialog* dialog = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog)))) {
    return {};
  }
  std::string chosen;
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // The dialog's own options are kept and extended: folders only, real file-system paths only, and
  // the path must exist.
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dialog->SetTitle(wide(title).c_str());
  if (const std::wstring folder = existingFolder(start); !folder.empty()) {
    IShellItem* item = nullptr;
    if (SUCCEEDED(SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&item)))) {
      dialog->SetFolder(item);
      item->Release();
    }
  }
  IShellItem* result = nullptr;
  // Cancelling makes Show fail, so chosen stays empty.
  if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&result))) {
    PWSTR path = nullptr;
    // The shell allocates the path, and it is freed with CoTaskMemFree once converted.
    if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
      chosen = narrow(path);
      CoTaskMemFree(path);
    }
    result->Release();
  }
  dialog->Release();
  return chosen;
}

TaskbarProgress::~TaskbarProgress() {
  if (taskbar_) taskbar_->Release();
}

// tried_ limits creation to one attempt per object, whether it works or not; if HrInit fails, the
// object is dropped and every later call returns early. A negative position is clamped to zero and
// a total of zero or less shows nothing; show(w, 30, 120) fills a quarter of the button.
void TaskbarProgress::show(HWND window, int position, int total) {
  if (!tried_) {
    tried_ = true;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITaskbarList3, reinterpret_cast<void**>(&taskbar_))) &&
        FAILED(taskbar_->HrInit())) {
      taskbar_->Release();
      taskbar_ = nullptr;
    }
  }
  if (!taskbar_ || !window || total <= 0) return;
  taskbar_->SetProgressState(window, TBPF_NORMAL);
  taskbar_->SetProgressValue(window, static_cast<ULONGLONG>(std::max(0, position)),
                             static_cast<ULONGLONG>(total));
}

TrayIcon::~TrayIcon() {
  remove();
}

void TrayIcon::setTip(HWND window, HICON icon, const std::string& tip) {
  // Without the shell's notification area (a bare X display under Wine) there is no tray to
  // ask, and asking costs seconds.
  if (!window || !FindWindowW(L"Shell_TrayWnd", nullptr)) return;
  // The window together with uID 1 names the icon. The tip is cut to the buffer size minus one and
  // always ends with a terminator. added_ becomes true only when NIM_ADD succeeds, so a failed add
  // is tried again on the next call.
  data_.cbSize = sizeof(data_);
  data_.hWnd = window;
  data_.uID = 1;
  data_.uFlags = NIF_TIP | NIF_ICON;
  data_.hIcon = icon;
  const std::wstring text = wide(tip);
  wcsncpy(data_.szTip, text.c_str(), ARRAYSIZE(data_.szTip) - 1);
  data_.szTip[ARRAYSIZE(data_.szTip) - 1] = L'\0';
  if (!added_) {
    added_ = Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;
  } else {
    Shell_NotifyIconW(NIM_MODIFY, &data_);
  }
}

// Sends the delete only for an icon that was added, and clears added_, so a second call (such as
// the destructor's after an explicit remove) does nothing.
void TrayIcon::remove() {
  if (added_) Shell_NotifyIconW(NIM_DELETE, &data_);
  added_ = false;
}

}  // namespace kvr::win32
