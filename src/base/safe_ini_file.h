// TSafeIniFile: an INI file read whole at creation, changed in memory and written back in one
// piece (UpdateFile, or on destruction when modified). A file that existed but could not be
// read is never written back; the save replaces the file atomically, so a failed save never
// leaves it cut short. Saved form: FF FE, UTF-16 LE, per section "[name]", its lines and one
// empty line, CR LF line ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/custom_ini_file.h"
#include "base/ini_document.h"

namespace kvr {

class TSafeIniFile : public TCustomIniFile {
 public:
  // Loads fileName when it exists. When it does not, creates its folder and an empty (0-byte)
  // file, so that the path exists from then on. An empty fileName keeps the object in memory
  // only. ansiCodePage decodes a file without byte-order mark.
  explicit TSafeIniFile(std::filesystem::path fileName,
                        unsigned ansiCodePage = kDefaultAnsiCodePage);
  // Release: saves when modified, unless the load failed.
  ~TSafeIniFile() override;
  TSafeIniFile(const TSafeIniFile&) = delete;
  TSafeIniFile& operator=(const TSafeIniFile&) = delete;

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const override;
  bool WriteString(std::string_view section, std::string_view key, std::string_view value) override;
  std::vector<std::string> ReadSection(std::string_view section) const override;
  std::vector<std::string> ReadSections() const override;
  std::vector<std::string> ReadSectionValues(std::string_view section) const override;
  void DeleteKey(std::string_view section, std::string_view key) override;
  void EraseSection(std::string_view section) override;
  bool SectionExists(std::string_view section) const override;
  bool ValueExists(std::string_view section, std::string_view key) const override;

  // Saves now. True on success, which clears the modified flag; a failure keeps it (so the
  // release tries again) and records the error in LoadError. Refused (false) when the load
  // failed or the object has no file name.
  bool UpdateFile();

  const std::filesystem::path& FileName() const { return fileName_; }
  bool Modified() const { return modified_; }
  // Set when the load at creation failed: the object then never writes the file.
  bool NeverSave() const { return neverSave_; }
  // 0, or the system error number (1 when none was available) of the last failed load or save.
  int LoadError() const { return loadError_; }
  const IniDocument& Document() const { return document_; }

 private:
  void load(unsigned ansiCodePage);

  std::filesystem::path fileName_;
  IniDocument document_;
  int loadError_ = 0;
  bool neverSave_ = false;
  bool modified_ = false;
};

}  // namespace kvr
