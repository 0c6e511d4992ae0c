// A file written under a temporary name in the target's folder and renamed over the target on
// commit(), so that readers never see it half-written. Dropped when not committed.
#pragma once

#include <filesystem>
#include <fstream>

#include "base/system_file.h"

namespace kvr {

class ZlbOutputFile {
 public:
  explicit ZlbOutputFile(const std::filesystem::path& target);  // raises EZLBError
  ~ZlbOutputFile();
  ZlbOutputFile(const ZlbOutputFile&) = delete;
  ZlbOutputFile& operator=(const ZlbOutputFile&) = delete;

  std::ostream& stream() { return out_; }
  // Flushes to disk and renames over the target; raises EZLBError on any failure.
  void commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  SystemFile tempFile_;  // flushed to disk before the rename
  std::ofstream out_;
  bool committed_ = false;
};

}  // namespace kvr
