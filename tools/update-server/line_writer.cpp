/*
 * Appends lines to a file opened with close-on-exec ("e"), writing each line with its line feed
 * under a mutex and flushing it.
 */
#include "line_writer.h"

namespace kvr::update_server {

LineWriter::~LineWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

bool LineWriter::open(const std::filesystem::path& file) {
  file_ = std::fopen(file.c_str(), "ae");
  return file_ != nullptr;
}

void LineWriter::write(const std::string& line) {
  // With no open file, after default construction or a failed open, lines are dropped.
  if (file_ == nullptr) return;
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

}  // namespace kvr::update_server
