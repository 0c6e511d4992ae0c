// What kvr-fetch shows while it works: a progress bar on a terminal, one line at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kvr::fetch {

// "12.3 MiB" and the like.
std::string formatBytes(double bytes);
// "1:02:03", "4:05" or "--:--" when unknown.
std::string formatDuration(double seconds);

// One line of the progress bar, at most width characters: bar, percent, bytes, speed, time left.
std::string progressBar(std::int64_t bytes, std::int64_t total, double percent,
                        double bytesPerSecond, int width);

}  // namespace kvr::fetch
