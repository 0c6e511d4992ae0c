/*
 * Sets the process's DPI awareness with the newest call the system offers, and reports the DPI a
 * window is shown at. Newer user32 and shcore functions are resolved at run time, so when one is
 * absent only the fallback changes. becomeDpiAware walks a chain from per-monitor v2 down to
 * system-wide awareness. windowDpi falls back to the screen's DPI where the per-window query is
 * unavailable or returns zero.
 */
#include "ui_win32/dpi.h"

namespace kvr::win32 {

namespace {

// Functions of later systems, looked up so the program still starts on Windows 7.
template <typename Function>
Function systemFunction(const wchar_t* module, const char* name) {
  HMODULE library = GetModuleHandleW(module);
  // The DLL is loaded only when it is not already in the process, and the loaded module is kept.
  if (!library) library = LoadLibraryW(module);
  return library
             ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)))
             : nullptr;
}

}  // namespace

void becomeDpiAware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  // The two context values are tried in turn, and either success ends the chain.
  if (auto set = systemFunction<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, then _PER_MONITOR_AWARE.
    if (set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4))) ||
        set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3)))) {
      return;
    }
  }
  using SetAwareness = HRESULT(WINAPI*)(int);
  if (auto set = systemFunction<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
    if (SUCCEEDED(set(2))) return;  // PROCESS_PER_MONITOR_DPI_AWARE
  }
  // Last resort when neither newer call exists or succeeds: system-wide awareness.
  SetProcessDPIAware();
}

int systemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // 96, the 100 % DPI, when the screen reports nothing usable.
  return dpi > 0 ? dpi : 96;
}

int windowDpi(HWND window) {
  using GetDpi = UINT(WINAPI*)(HWND);
  if (auto get = systemFunction<GetDpi>(L"user32.dll", "GetDpiForWindow")) {
    // A zero result from the call falls through to the system DPI.
    if (const UINT dpi = get(window); dpi > 0) return static_cast<int>(dpi);
  }
  return systemDpi();
}

}  // namespace kvr::win32
