// The monitor's scale: per-monitor DPI awareness for the process (asked for before the first
// window, on systems that know it), and the scale a window is shown at.
#pragma once

#include "ui_win32/win32_api.h"

namespace kvr::win32 {

// Per-monitor (version 2 where the system has it), else system-wide awareness.
void becomeDpiAware();
int systemDpi();
int windowDpi(HWND window);

}  // namespace kvr::win32
