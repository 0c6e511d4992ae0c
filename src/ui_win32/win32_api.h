// The GUI parts of the Windows API as this room uses them. The API's headers turn names such as
// GetMessage into macros for their wide forms, which would rename methods of our own classes
// (TLanguage::GetMessage); those macros are taken back here, and the room calls the wide
// functions by their full names.
#pragma once

#include <windows.h>
#include <windowsx.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <wincodec.h>

#undef GetMessage
#undef DrawText
#undef GetObject

#include <string>
#include <string_view>

namespace kvr::win32 {

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);

// What a window class of this room is made of; the cursor is one of the system's (IDC_ARROW).
struct WindowClass {
  const wchar_t* name = nullptr;
  WNDPROC proc = nullptr;
  LPCWSTR cursor = nullptr;
  UINT style = 0;
  HICON icon = nullptr;
};
// Registers the class on first use; later calls with the same name find it there.
void registerWindowClass(const WindowClass& windowClass);

// A window's text as UTF-8.
std::string windowText(HWND window);

// A child window carries its design name ("lbl_AgreenInstall") as a property that other
// programs can read too (test clients, automation): an atom of the window station.
void setComponentName(HWND window, std::string_view name);
void clearComponentName(HWND window);
std::string componentName(HWND window);

// Messages private to this room's windows.
enum : UINT {
  kLoopWake = WM_APP + 1,  // the loop's posted tasks are waiting
  kPreTranslate,           // lParam: MSG*; the window may take a key message first (TRUE)
};

}  // namespace kvr::win32
