// The shell's parts the window uses: the system's folder chooser, the taskbar button's progress
// and the tray icon with its tooltip. Each works without the others, and a part the system does
// not offer is left out quietly.
#pragma once

#include <string>

#include "ui_win32/win32_api.h"

namespace kvr::win32 {

// The system's folder chooser (it offers "New folder" and speaks the system's language), opening
// at the nearest existing folder of start. Empty when nothing was chosen.
std::string chooseFolderWithShell(HWND owner, const std::string& title, const std::string& start);

// The taskbar button's progress of a window.
class TaskbarProgress {
 public:
  TaskbarProgress() = default;
  ~TaskbarProgress();
  TaskbarProgress(const TaskbarProgress&) = delete;
  TaskbarProgress& operator=(const TaskbarProgress&) = delete;

  void show(HWND window, int position, int total);

 private:
  ITaskbarList3* taskbar_ = nullptr;
  bool tried_ = false;
};

// The tray icon of a window, with a tooltip.
class TrayIcon {
 public:
  TrayIcon() = default;
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Adds the icon the first time, then changes its tooltip.
  void setTip(HWND window, HICON icon, const std::string& tip);
  void remove();

 private:
  NOTIFYICONDATAW data_{};
  bool added_ = false;
};

}  // namespace kvr::win32
