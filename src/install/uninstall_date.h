// The "UninstallDate" the product's uninstaller records, read back as a date and time. The text
// is in the user's short date and time format, so the order of day, month and year follows the
// locale; times may carry seconds and an AM/PM designator.
//
// Times here are wall-clock times of the local time zone, counted as if they were UTC, so that
// two of them can be compared without any time-zone rules.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace kvr {

using WallTime = std::chrono::sys_seconds;

// Accepted forms: a date of three numbers separated by "/", "-" or "." (year first when the
// first number has four digits, else month first for the month-first locales such as "en-US",
// else day first; a two-digit year is in 2000..2099), optionally followed by blanks or "T" and a
// time "h:mm" or "h:mm:ss" with an optional "AM"/"PM". nullopt when the text is empty or does
// not name a real date and time.
std::optional<WallTime> ParseLocaleDateTime(std::string_view text, std::string_view localeName);

// The local wall-clock time of a moment.
WallTime LocalWallTime(std::chrono::system_clock::time_point moment);

}  // namespace kvr
