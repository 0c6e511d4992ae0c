/*
 * Keeps an INI file as ordered sections of stored lines, with hash indexes from each upper-cased
 * section and key name to its position. Look-ups therefore ignore case, while toText keeps the
 * content's order. parse rebuilds everything from text; setValue, deleteKey and eraseSection edit
 * the lines and keep the indexes in step. When a name occurs twice, the indexes point at its first
 * occurrence. parseIniInteger reads the integer values stored in these lines.
 */
#include "base/ini_document.h"

#include <cstdint>
#include <limits>

namespace kvr {
namespace {

// The hash key of a section or key name: names compare without regard to case.
std::string nameKey(std::string_view name) {
  for (char c : name) {
    // Any non-ASCII byte sends the whole name to toUpper; ASCII-only names take the byte-wise path
    // below.
    if (static_cast<unsigned char>(c) >= 0x80) return toUpper(name);
  }
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return key;
}

// A CR or LF inside a stored line would split it at the next load.
std::string singleLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Each break becomes a blank, so "a\r\nb" is stored as "a  b".
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string_view> iniLineName(std::string_view line) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return line.substr(0, eq);
}

void IniDocument::clear() {
  sections_.clear();
  sectionIndex_.clear();
}

void IniDocument::parse(std::string_view text) {
  clear();
  Section* current = nullptr;
  std::size_t start = 0;
  // The <= makes text that ends in a line break end with one empty last line, and makes empty text
  // yield one empty line; both are skipped.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimControlView(text.substr(start, end - start));
    // A CR directly followed by LF is one break; a lone CR or LF is a break of its own.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    start = end + 1;

    if (line.empty() || line.front() == ';') continue;
    // Header names are trimmed the same way inside the brackets.
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      current = &appendSection(trimControl(line.substr(1, line.size() - 2)));
      continue;
    }
    if (current == nullptr) continue;  // before the first section
    const std::size_t eq = line.find('=');
    // Lines without "=" are kept whole and are not indexed. Lines with one are stored as the
    // trimmed name, "=", and the trimmed value.
    if (eq == std::string_view::npos) {
      appendLine(*current, std::string(line));
    } else {
      std::string stored(trimControlView(line.substr(0, eq)));
      stored += '=';
      stored += trimControlView(line.substr(eq + 1));
      appendLine(*current, std::move(stored));
    }
  }
}

void IniDocument::parseBytes(std::string_view bytes, unsigned ansiCodePage) {
  parse(decodeText(bytes, ansiCodePage));
}

std::string IniDocument::toText() const {
  std::string out;
  for (const Section& section : sections_) {
    out += '[';
    out += section.name;
    out += "]\r\n";
    for (const std::string& line : section.lines) {
      out += line;
      out += "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

std::string IniDocument::toFileBytes() const {
  // The UTF-16LE byte order mark, followed by the text with its CRLF line breaks.
  return "\xFF\xFE" + encodeUtf16Le(toText());
}

bool IniDocument::sectionExists(std::string_view section) const {
  return findSection(section) != nullptr;
}

std::vector<std::string> IniDocument::sectionNames() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const Section& section : sections_) names.push_back(section.name);
  return names;
}

std::vector<std::string> IniDocument::keyNames(std::string_view section) const {
  std::vector<std::string> names;
  if (const Section* s = findSection(section)) {
    for (const std::string& line : s->lines) {
      if (auto name = iniLineName(line)) names.emplace_back(*name);
    }
  }
  return names;
}

std::vector<std::string> IniDocument::sectionLines(std::string_view section) const {
  const Section* s = findSection(section);
  return s ? s->lines : std::vector<std::string>{};
}

std::optional<std::string> IniDocument::value(std::string_view section,
                                              std::string_view key) const {
  const Section* s = findSection(section);
  if (s == nullptr) return std::nullopt;
  const auto it = s->keyIndex.find(nameKey(key));
  if (it == s->keyIndex.end()) return std::nullopt;
  const std::string& line = s->lines[it->second];
  // Indexed lines always hold an "=", so the value is everything after the first one: "a=b=c"
  // yields "b=c".
  return line.substr(line.find('=') + 1);
}

bool IniDocument::valueExists(std::string_view section, std::string_view key) const {
  return value(section, key).has_value();
}

void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value) {
  const std::string cleanSection = singleLine(section);
  const std::string cleanKey = singleLine(key);
  Section* s = findSection(cleanSection);
  if (s == nullptr) s = &appendSection(cleanSection);
  // Breaks are blanked out of all three parts, so the line survives toText and a later parse as
  // one line.
  std::string line = cleanKey + "=" + singleLine(value);
  // The line's key as a later look-up sees it: the text before its first "=".
  const auto it = s->keyIndex.find(nameKey(*iniLineName(line)));
  if (it != s->keyIndex.end()) {
    // An existing key is replaced in place and keeps its position; a new one goes to the end of
    // the section.
    s->lines[it->second] = std::move(line);
  } else {
    appendLine(*s, std::move(line));
  }
}

void IniDocument::addSection(std::string_view section) {
  const std::string clean = singleLine(section);
  if (findSection(clean) == nullptr) appendSection(clean);
}

bool IniDocument::deleteKey(std::string_view section, std::string_view key) {
  Section* s = findSection(section);
  if (s == nullptr) return false;
  const auto it = s->keyIndex.find(nameKey(key));
  if (it == s->keyIndex.end()) return false;
  s->lines.erase(s->lines.begin() + static_cast<std::ptrdiff_t>(it->second));
  // Only the first line of that name is erased. The positions after it shift, so the index is
  // rebuilt, and a later line of the same name, if any, becomes the one found.
  rebuildKeyIndex(*s);
  return true;
}

bool IniDocument::eraseSection(std::string_view section) {
  const std::string key = nameKey(section);
  const std::size_t before = sections_.size();
  // Every section of that name is removed, duplicates included.
  std::erase_if(sections_, [&](const Section& s) { return nameKey(s.name) == key; });
  if (sections_.size() == before) return false;
  // Indexes of the sections behind the erased ones have moved.
  rebuildSectionIndex();
  return true;
}

const IniDocument::Section* IniDocument::findSection(std::string_view name) const {
  const auto it = sectionIndex_.find(nameKey(name));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

IniDocument::Section* IniDocument::findSection(std::string_view name) {
  const auto it = sectionIndex_.find(nameKey(name));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

IniDocument::Section& IniDocument::appendSection(std::string name) {
  // try_emplace keeps an existing entry, so a repeated section name still finds the first section;
  // the new one is kept only in the list.
  sectionIndex_.try_emplace(nameKey(name), sections_.size());
  Section& section = sections_.emplace_back();
  section.name = std::move(name);
  return section;
}

void IniDocument::appendLine(Section& section, std::string line) {
  if (auto name = iniLineName(line))
    section.keyIndex.try_emplace(nameKey(*name), section.lines.size());
  section.lines.push_back(std::move(line));
}

void IniDocument::rebuildKeyIndex(Section& section) {
  section.keyIndex.clear();
  for (std::size_t i = 0; i < section.lines.size(); ++i) {
    if (auto name = iniLineName(section.lines[i])) section.keyIndex.try_emplace(nameKey(*name), i);
  }
}

void IniDocument::rebuildSectionIndex() {
  sectionIndex_.clear();
  for (std::size_t i = 0; i < sections_.size(); ++i)
    sectionIndex_.try_emplace(nameKey(sections_[i].name), i);
}

int parseIniInteger(std::string_view text, int defaultValue) {
  text = trimControlView(text);  // a value read back from a file is trimmed the same way
  std::size_t pos = 0;
  bool negative = false;
  // At most one sign, placed before the hex prefix: "-$10" is -16.
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  bool hex = false;
  if (text.substr(pos).starts_with("$")) {
    hex = true;
    pos += 1;
  } else if (text.substr(pos).starts_with("0x") || text.substr(pos).starts_with("0X")) {
    hex = true;
    pos += 2;
  }
  // Empty text, or a bare sign or prefix with no digits, gives the default.
  if (pos >= text.size()) return defaultValue;
  std::uint64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    const int digit =
        hex ? hexDigit(text[pos]) : (text[pos] >= '0' && text[pos] <= '9' ? text[pos] - '0' : -1);
    if (digit < 0) return defaultValue;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so the 64-bit magnitude cannot overflow; 0xFFFFFFFF is the largest
    // 32-bit pattern.
    if (magnitude > 0xFFFFFFFFull) return defaultValue;
  }
  if (hex) {
    // A 32-bit pattern: $FFFFFFFF is -1.
    const auto pattern = static_cast<std::uint32_t>(negative ? 0u - magnitude : magnitude);
    return static_cast<std::int32_t>(pattern);
  }
  const std::int64_t signedValue =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  // Decimal values must fit an int: "2147483648" gives the default, while "-2147483648" is
  // accepted.
  if (signedValue < std::numeric_limits<int>::min() ||
      signedValue > std::numeric_limits<int>::max())
    return defaultValue;
  return static_cast<int>(signedValue);
}

}  // namespace kvr
