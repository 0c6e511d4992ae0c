/*
 * Gives TIniFile its key-by-key access to the file: every method rereads the whole file through
 * readDocument, so no content is held between calls. Reads fall back to the default value or an
 * empty list when the file cannot be read. Writes go through modify. It reads the document and
 * lets a change function edit it. Only when that function reports a change does it create the
 * parent folder and replace the file atomically with the UTF-16 LE form.
 */
#include "base/ini_file.h"

#include "base/atomic_file.h"

namespace kvr {
namespace {

// The private-profile functions drop one pair of enclosing quotes from a value.
std::string withoutEnclosingQuotes(std::string value) {
  // Both ends must hold the same quote character and the value must be at least two characters
  // long: "\"abc\"" gives abc, while "'abc\"" and a lone "\"" stay as they are.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

TIniFile::TIniFile(std::filesystem::path fileName, unsigned ansiCodePage)
    : fileName_(std::move(fileName)), ansiCodePage_(ansiCodePage) {}

std::optional<IniDocument> TIniFile::readDocument() const {
  IniDocument document;
  std::error_code error;
  // An error while checking existence counts as unreadable, unlike a plain missing file, so modify
  // never overwrites a file it could not inspect.
  const bool exists = std::filesystem::exists(fileName_, error);
  if (error) return std::nullopt;
  // A missing file reads as an empty document, which lets the first write create the file.
  if (!exists) return document;
  const auto bytes = readFileLimited(fileName_, kMaxIniFileBytes, error);
  if (!bytes) return std::nullopt;
  document.parseBytes(*bytes, ansiCodePage_);
  return document;
}

template <typename Change>
bool TIniFile::modify(Change change) {
  std::optional<IniDocument> document = readDocument();
  if (!document) return false;  // never overwrite a file we could not read
  // A change that alters nothing counts as success without touching the file.
  if (!change(*document)) return true;
  std::error_code error;
  if (!ensureFolder(fileName_.parent_path(), error)) return false;
  return writeFileAtomically(fileName_, document->toFileBytes(), error);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  const auto document = readDocument();
  if (!document) return std::string(defaultValue);
  auto value = document->value(section, key);
  return value ? withoutEnclosingQuotes(std::move(*value)) : std::string(defaultValue);
}

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  return modify([&](IniDocument& document) {
    // An absent key compares unequal, so only an identical value already present skips the
    // rewrite.
    if (document.value(section, key) == value) return false;
    document.setValue(section, key, value);
    return true;
  });
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  const auto document = readDocument();
  return document ? document->keyNames(section) : std::vector<std::string>{};
}

std::vector<std::string> TIniFile::ReadSections() const {
  const auto document = readDocument();
  return document ? document->sectionNames() : std::vector<std::string>{};
}

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) const {
  const auto document = readDocument();
  return document ? document->sectionLines(section) : std::vector<std::string>{};
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  modify([&](IniDocument& document) { return document.deleteKey(section, key); });
}

void TIniFile::EraseSection(std::string_view section) {
  modify([&](IniDocument& document) { return document.eraseSection(section); });
}

bool TIniFile::SectionExists(std::string_view section) const {
  const auto document = readDocument();
  return document && document->sectionExists(section);
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  const auto document = readDocument();
  return document && document->valueExists(section, key);
}

}  // namespace kvr
