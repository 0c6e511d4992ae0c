/*
 * Backs each TCustomIniFile call with an in-memory IniDocument. Loads parse file bytes through the
 * object's ANSI code page, and all reads and writes go straight to the document.
 */
#include "base/ext_ini_file.h"

#include "base/atomic_file.h"

namespace kvr {

bool TExtIniFile::LoadFromFile(const std::filesystem::path& fileName) {
  // Cleared first, so a failed read leaves the object empty instead of holding the previous
  // content.
  document_.clear();
  std::error_code error;
  // A file above kMaxIniFileBytes is refused like an unreadable one.
  const auto bytes = readFileLimited(fileName, kMaxIniFileBytes, error);
  if (!bytes) return false;
  document_.parseBytes(*bytes, ansiCodePage_);
  return true;
}

void TExtIniFile::LoadFromBytes(std::string_view bytes) {
  document_.parseBytes(bytes, ansiCodePage_);
}

void TExtIniFile::LoadFromText(std::string_view text) {
  document_.parse(text);
}

std::string TExtIniFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
  auto value = document_.value(section, key);
  // The default applies only when the section or key is missing; a present but empty value returns
  // empty text.
  return value ? std::move(*value) : std::string(defaultValue);
}

bool TExtIniFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  document_.setValue(section, key, value);
  // Always true: the value is kept in memory only.
  return true;
}

std::vector<std::string> TExtIniFile::ReadSection(std::string_view section) const {
  return document_.keyNames(section);
}

std::vector<std::string> TExtIniFile::ReadSections() const {
  return document_.sectionNames();
}

std::vector<std::string> TExtIniFile::ReadSectionValues(std::string_view section) const {
  return document_.sectionLines(section);
}

void TExtIniFile::DeleteKey(std::string_view section, std::string_view key) {
  document_.deleteKey(section, key);
}

void TExtIniFile::EraseSection(std::string_view section) {
  document_.eraseSection(section);
}

bool TExtIniFile::SectionExists(std::string_view section) const {
  return document_.sectionExists(section);
}

bool TExtIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return document_.valueExists(section, key);
}

}  // namespace kvr
