// The common face of the INI classes, with the typed reads and writes built on the text ones.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvr {

class TCustomIniFile {
 public:
  virtual ~TCustomIniFile() = default;

  virtual std::string ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const = 0;
  // True when the value was stored (in memory or on disk, as the class keeps it).
  virtual bool WriteString(std::string_view section, std::string_view key,
                           std::string_view value) = 0;
  // Key names of the section.
  virtual std::vector<std::string> ReadSection(std::string_view section) const = 0;
  virtual std::vector<std::string> ReadSections() const = 0;
  // All lines of the section as stored ("name=value" and lines without "=").
  virtual std::vector<std::string> ReadSectionValues(std::string_view section) const = 0;
  virtual void DeleteKey(std::string_view section, std::string_view key) = 0;
  virtual void EraseSection(std::string_view section) = 0;
  virtual bool SectionExists(std::string_view section) const = 0;
  virtual bool ValueExists(std::string_view section, std::string_view key) const = 0;

  // Decimal, "0x" or "$" hexadecimal; any other text gives defaultValue.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  // ReadInteger with 1 or 0 as default; non-zero is true.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  bool WriteInteger(std::string_view section, std::string_view key, int value);
  // Written as "1" or "0".
  bool WriteBool(std::string_view section, std::string_view key, bool value);
};

}  // namespace kvr
