// An append-only text file written one whole line at a time from any thread, flushed per line
// so that readers see every finished line at once.
#pragma once

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace kvr::update_server {

class LineWriter {
 public:
  LineWriter() = default;  // writes nowhere
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Opens (creating or appending to) `file`; returns false on failure.
  bool open(const std::filesystem::path& file);
  bool isOpen() const { return file_ != nullptr; }

  // Writes `line` and a line feed.
  void write(const std::string& line);

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
};

}  // namespace kvr::update_server
