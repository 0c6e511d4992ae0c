// TExtIniFile: a read-only INI held in memory, loaded from a file or from bytes (the language
// files). Writes change only the memory; nothing is ever written to disk.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/custom_ini_file.h"
#include "base/ini_document.h"

namespace kvr {

class TExtIniFile : public TCustomIniFile {
 public:
  explicit TExtIniFile(unsigned ansiCodePage = kDefaultAnsiCodePage)
      : ansiCodePage_(ansiCodePage) {}

  // Every load replaces all content. A file that cannot be read leaves the object empty and
  // returns false; nothing is thrown.
  bool LoadFromFile(const std::filesystem::path& fileName);
  void LoadFromBytes(std::string_view bytes);
  // Already decoded UTF-8 text.
  void LoadFromText(std::string_view text);
  void Clear() { document_.clear(); }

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

  const IniDocument& Document() const { return document_; }

 private:
  unsigned ansiCodePage_;
  IniDocument document_;
};

}  // namespace kvr
