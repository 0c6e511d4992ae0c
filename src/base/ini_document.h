// One INI text in memory: sections in file order, each owning its lines in order. Shared by
// TSafeIniFile, TIniFile and TExtIniFile.
//
// Parsing: every line is trimmed of code points 0 to 32 at both ends; empty lines and lines that
// start with ";" are skipped; "[name]" starts a section (name trimmed); lines before the first
// section are dropped; a line with "=" is kept as trimmed name, "=", trimmed value; any other
// line is kept as it is and never matches a key. Section and key names compare without regard
// to case; the first section or key of a name wins. A value is the text after the first "=".
//
// Look-ups go through hash indexes that are kept current on every change, so a long file loads
// in linear time and const reads never modify the object.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text.h"

namespace kvr {

// Largest INI file the program reads; a bigger file counts as unreadable.
inline constexpr std::size_t kMaxIniFileBytes = 16 * 1024 * 1024;

class IniDocument {
 public:
  // Replaces the whole content with the parsed text (UTF-8).
  void parse(std::string_view text);
  // Replaces the whole content with the parsed file bytes (byte-order mark, else the code page).
  void parseBytes(std::string_view bytes, unsigned ansiCodePage = kDefaultAnsiCodePage);
  void clear();

  // The saved form as UTF-8 text: per section "[name]", its lines, one empty line; CR LF ends.
  std::string toText() const;
  // The saved form as file bytes: FF FE and UTF-16 LE.
  std::string toFileBytes() const;

  bool empty() const { return sections_.empty(); }
  bool sectionExists(std::string_view section) const;
  // All section names in order (a repeated section appears as often as it stands in the text).
  std::vector<std::string> sectionNames() const;
  // Names of the keys (lines with "=") of the section, in order.
  std::vector<std::string> keyNames(std::string_view section) const;
  // All lines of the section as stored.
  std::vector<std::string> sectionLines(std::string_view section) const;
  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  bool valueExists(std::string_view section, std::string_view key) const;

  // Sets key=value in the section, creating the section at the end when missing; an existing
  // line of the key is replaced in place, otherwise the line is appended. A CR or LF in the
  // section, key or value would split the line and inject keys at the next load, so each one
  // is stored as a blank. (A key that begins with ";" or "[" cannot be read back after a save;
  // keys are the program's own names, so none does.)
  void setValue(std::string_view section, std::string_view key, std::string_view value);
  // Adds an empty section at the end unless one of that name exists.
  void addSection(std::string_view section);
  // Removes the first line of the key; false when there was none.
  bool deleteKey(std::string_view section, std::string_view key);
  // Removes every section of that name with its lines; false when there was none.
  bool eraseSection(std::string_view section);

 private:
  struct Section {
    std::string name;
    std::vector<std::string> lines;
    // Upper-cased key -> index of its first line.
    std::unordered_map<std::string, std::size_t> keyIndex;
  };

  const Section* findSection(std::string_view name) const;
  Section* findSection(std::string_view name);
  Section& appendSection(std::string name);
  static void appendLine(Section& section, std::string line);
  static void rebuildKeyIndex(Section& section);
  void rebuildSectionIndex();

  std::vector<Section> sections_;
  // Upper-cased section name -> index of its first section.
  std::unordered_map<std::string, std::size_t> sectionIndex_;
};

// The key of an INI line: the text before the first "=", or nullopt for a line without one.
std::optional<std::string_view> iniLineName(std::string_view line);

// Integer text as INI readers take it: optional sign, then decimal digits or hexadecimal digits
// after "0x" or "$" (up to 32 bits; hexadecimal wraps as a 32-bit pattern). Anything else,
// an empty text or a value outside the 32-bit range gives defaultValue.
int parseIniInteger(std::string_view text, int defaultValue);

}  // namespace kvr
