/*
 * Builds the typed reads and writes only on ReadString and WriteString, so each subclass gets them
 * from its text storage.
 */
#include "base/custom_ini_file.h"

#include <string>

#include "base/ini_document.h"

namespace kvr {

int TCustomIniFile::ReadInteger(std::string_view section, std::string_view key,
                                int defaultValue) const {
  // A missing key reads as empty text, which parseIniInteger turns into defaultValue.
  return parseIniInteger(ReadString(section, key, ""), defaultValue);
}

bool TCustomIniFile::ReadBool(std::string_view section, std::string_view key,
                              bool defaultValue) const {
  // So "2" reads as true, and text that is not a number falls back to the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TCustomIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool TCustomIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

}  // namespace kvr
