// The installer log: a small UTF-16 LE text file (FF FE, CR LF after every line) for the few
// events support needs. The platform layer resolves the log folder and wraps appendLogLine as
// WriteLogLine(message, fileName).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace kvr {

// The parts of a local time a log line shows.
struct LogTimeStamp {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

LogTimeStamp toLocalLogTimeStamp(std::chrono::system_clock::time_point time);

// The text of one line, without its line end: "" for an empty message, 31 "=" for "=",
// otherwise "yyyy-mm-dd hh:mm:ss zzz message" (milliseconds after a blank, fixed separators
// whatever the regional settings).
std::string formatLogLine(std::string_view message, const LogTimeStamp& stamp);

// Appends one line for message (UTF-8) to folder/fileName, creating the folder when missing and
// starting a new or empty file with FF FE. Line breaks inside the message are written as CR LF,
// so a message with line breaks becomes several lines.
//
// A damaged file, one that is not UTF-16 LE that we can extend correctly (it does not start
// with FF FE, or has an odd length), is renamed to "<fileName>.damaged" (replacing an older one,
// so at most one is kept) and the line starts a fresh file.
//
// Never throws and reports nothing; the line is lost when:
// - folder or fileName is empty, or fileName is not a plain file name;
// - the folder cannot be created or the file cannot be opened;
// - the file is not a regular file: a symbolic link (never followed), a folder, a FIFO. Such an
//   entry is left exactly as it is;
// - a damaged file cannot be set aside.
// A write that fails half way is cut back to the file's previous length.
// Returns true when the line was written (for tests and callers that care).
bool appendLogLine(const std::filesystem::path& folder, std::string_view fileName,
                   std::string_view message,
                   std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
// The same, with the time stamp taken from clock.
bool appendLogLine(const std::filesystem::path& folder, std::string_view fileName,
                   std::string_view message, const Clock& clock);

}  // namespace kvr
