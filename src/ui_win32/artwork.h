// The window's pictures: the project's SVG artwork, drawn at build time at 100, 150 and 200 %
// and embedded as PNG resources, decoded with the imaging component and drawn at the monitor's
// scale from the nearest size at or above it.
#pragma once

#include "app/window_design.h"
#include "ui_win32/win32_api.h"

namespace kvr::win32 {

// In the order of rasterise.sh's table.
enum class Art {
  kLogo = 0,
  kMainBackground = 2,
  kDownloadBackground = 3,
  kFinishedBackground = 4,
  kSuccessMark = 5,
  kErrorMark = 6,
  kSlide1 = 7,
  kCloseGlyph = 13,
  kMinimizeGlyph = 14,
  kQuestionMark = 15,
};

constexpr Art slideArt(int n) {
  return static_cast<Art>(static_cast<int>(Art::kSlide1) + n);
}

// Draws the picture into box (device pixels), keeping its aspect, centred; opacity 0 to 255.
// Nothing is drawn when the resource is missing.
void drawArt(HDC dc, Art art, RECT box, int scalePercent, BYTE opacity = 255);
// The spinner's frame for a turn in degrees.
void drawSpinner(HDC dc, int degrees, RECT box, int scalePercent);

// The program's icon at a size (the resource's nearest image).
HICON programIcon(int size);

}  // namespace kvr::win32
