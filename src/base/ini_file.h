// TIniFile: key-by-key access to an INI file on disk, in the manner of the private-profile
// functions: every read sees the file as it is now, every write changes that one key in the
// file at once. A write reads the whole file, changes it and replaces it atomically in the
// saved form of TSafeIniFile (FF FE, UTF-16 LE). Nothing is reported: a missing file reads as
// empty; a file that exists but cannot be read is never written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/custom_ini_file.h"
#include "base/ini_document.h"

namespace kvr {

class TIniFile : public TCustomIniFile {
 public:
  explicit TIniFile(std::filesystem::path fileName, unsigned ansiCodePage = kDefaultAnsiCodePage);

  // As the private-profile functions read: a value enclosed in a pair of double or single
  // quotes is returned without them.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const override;
  // False when the file could not be read or written (the file is then unchanged).
  bool WriteString(std::string_view section, std::string_view key, std::string_view value) override;
  std::vector<std::string> ReadSection(std::string_view section) const override;
  std::vector<std::string> ReadSections() const override;
  std::vector<std::string> ReadSectionValues(std::string_view section) const override;
  void DeleteKey(std::string_view section, std::string_view key) override;
  void EraseSection(std::string_view section) override;
  bool SectionExists(std::string_view section) const override;
  bool ValueExists(std::string_view section, std::string_view key) const override;

  // Every write is on disk already; kept for callers that flush explicitly.
  bool UpdateFile() { return true; }

  const std::filesystem::path& FileName() const { return fileName_; }

 private:
  // The file as it is now; nullopt when it exists but cannot be read. A missing file is empty.
  std::optional<IniDocument> readDocument() const;
  // Reads, lets change modify the document, writes back when change returns true.
  template <typename Change>
  bool modify(Change change);

  std::filesystem::path fileName_;
  unsigned ansiCodePage_;
};

}  // namespace kvr
