/*
 * Formats what kvr-fetch prints: sizes in binary units, durations as clock text, and a progress
 * line, built from both, that is cut to a given width.
 */
#include "progress_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kvr::fetch {

std::string formatBytes(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // Divides by 1024 at most four times, up to TiB. 1536 gives "1.5 KiB"; 500 stays in bytes and
  // gets no decimals, "500 B".
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

std::string formatDuration(double seconds) {
  // A negative, infinite or NaN value, or more than 99 hours, shows "--:--". progressBar passes -1
  // when it has no estimate.
  if (!std::isfinite(seconds) || seconds < 0 || seconds > 99 * 3600) return "--:--";
  const long total = std::lround(seconds);
  char text[32];
  if (total >= 3600) {
    // 3725 s gives "1:02:05"; under an hour, 245 s gives "4:05".
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

std::string progressBar(std::int64_t bytes, std::int64_t total, double percent,
                        double bytesPerSecond, int width) {
  percent = std::clamp(percent, 0.0, 100.0);
  const double left =
      (total > 0 && bytesPerSecond > 0)
          ? static_cast<double>(std::max<std::int64_t>(total - bytes, 0)) / bytesPerSecond
          : -1;
  char tail[128];
  std::snprintf(tail, sizeof tail, " %5.1f%% %s/%s %s/s %s left", percent,
                formatBytes(static_cast<double>(bytes)).c_str(),
                total > 0 ? formatBytes(static_cast<double>(total)).c_str() : "?",
                formatBytes(bytesPerSecond).c_str(), formatDuration(left).c_str());
  // The bar gets the width the text leaves, less its two brackets: width 78 with a 50-character
  // tail leaves 26. Because percent is clamped, filled never exceeds barWidth.
  const int barWidth = std::max(0, width - static_cast<int>(std::string(tail).size()) - 2);
  const int filled = static_cast<int>(barWidth * percent / 100.0);
  std::string line = "[" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "]";
  // Cut to width for the case where the tail alone is longer.
  return (line + tail).substr(0, static_cast<std::size_t>(std::max(width, 0)));
}

}  // namespace kvr::fetch
