#include "base/safe_ini_file.h"

#include <cerrno>

#include "base/atomic_file.h"
#include "base/system_file.h"

namespace kvr {
namespace {

int errorNumber(const std::error_code& error) {
  return error.value() != 0 ? error.value() : 1;
}

}  // namespace

TSafeIniFile::TSafeIniFile(std::filesystem::path fileName, unsigned ansiCodePage)
    : fileName_(std::move(fileName)) {
  if (!fileName_.empty()) load(ansiCodePage);
}

TSafeIniFile::~TSafeIniFile() {
  if (!modified_ || neverSave_) return;
  try {
    UpdateFile();
  } catch (...) {
    // Out of memory while building the saved form: the file keeps its previous content.
  }
}

void TSafeIniFile::load(unsigned ansiCodePage) {
  std::error_code error;
  const bool exists = std::filesystem::exists(fileName_, error);
  if (!exists && !error) {
    // A missing file is not a failed load: create its folder and an empty file, so that the
    // path exists from now on.
    if (!ensureFolder(fileName_.parent_path(), error)) {
      loadError_ = errorNumber(error);
      return;
    }
    if (!SystemFile::open(fileName_, FileOpen::kWrite, error).valid()) {
      loadError_ = errorNumber(error);
    }
    return;
  }
  const auto bytes = readFileLimited(fileName_, kMaxIniFileBytes, error);
  if (!bytes) {
    // Never write back a file whose content we do not know.
    loadError_ = errorNumber(error);
    neverSave_ = true;
    return;
  }
  document_.parseBytes(*bytes, ansiCodePage);
}

bool TSafeIniFile::UpdateFile() {
  if (fileName_.empty() || neverSave_) return false;
  std::error_code error;
  if (!ensureFolder(fileName_.parent_path(), error)) {
    loadError_ = errorNumber(error);
    return false;
  }
  loadError_ = 0;
  // Replaced atomically: a failed save leaves the previous file whole.
  if (!writeFileAtomically(fileName_, document_.toFileBytes(), error)) {
    loadError_ = errorNumber(error);
    return false;
  }
  modified_ = false;
  return true;
}

std::string TSafeIniFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const {
  auto value = document_.value(section, key);
  return value ? std::move(*value) : std::string(defaultValue);
}

bool TSafeIniFile::WriteString(std::string_view section, std::string_view key,
                               std::string_view value) {
  document_.setValue(section, key, value);
  modified_ = true;
  return true;
}

std::vector<std::string> TSafeIniFile::ReadSection(std::string_view section) const {
  return document_.keyNames(section);
}

std::vector<std::string> TSafeIniFile::ReadSections() const {
  return document_.sectionNames();
}

std::vector<std::string> TSafeIniFile::ReadSectionValues(std::string_view section) const {
  return document_.sectionLines(section);
}

void TSafeIniFile::DeleteKey(std::string_view section, std::string_view key) {
  document_.deleteKey(section, key);
  modified_ = true;
}

void TSafeIniFile::EraseSection(std::string_view section) {
  document_.eraseSection(section);
  modified_ = true;
}

bool TSafeIniFile::SectionExists(std::string_view section) const {
  return document_.sectionExists(section);
}

bool TSafeIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return document_.valueExists(section, key);
}

}  // namespace kvr
