// Writes ZLB archives (format version 2): for test fixtures, the demo and kvr-zlb. The installer
// itself only reads archives. The archive appears at its path only on Commit().
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "package/zlb_format.h"
#include "package/zlb_output_file.h"
#include "package/zlb_stream.h"

namespace kvr {

struct ZlbWriterOptions {
  bool CompressDirectory = false;
  std::string Password;      // UTF-8; required by the encrypted methods
  std::string LeadingBytes;  // written before the archive (an archive appended to a file)
};

class ZlbWriter {
 public:
  ZlbWriter(const std::filesystem::path& archive, ZlbWriterOptions options);
  ~ZlbWriter();

  // fullName is the entry's folder path followed by its file name ("docs\readme.txt"); each part
  // is at most 255 bytes.
  void AddFile(const std::filesystem::path& source, const std::string& fullName, ZlbMethod method);
  void AddData(std::string_view data, const std::string& fullName, ZlbMethod method);
  // Writes directory and trailer and moves the archive into place.
  void Commit();

  const std::vector<TZLBEntry>& Entries() const { return entries_; }

 private:
  void addFromSource(ZlbSource& source, const std::string& fullName, ZlbMethod method);

  ZlbWriterOptions options_;
  ZlbOutputFile file_;
  std::unique_ptr<class ZlbCountingSink> out_;
  std::vector<TZLBEntry> entries_;
  bool committed_ = false;
};

}  // namespace kvr
