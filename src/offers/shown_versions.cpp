/*
 * Reads and writes the version last shown for each offer section in the shared shown-offers INI
 * file. The file's host path is resolved once, at construction, and each read or write opens the
 * file anew.
 */
#include "offers/shown_versions.h"

#include <system_error>

#include "base/ini_file.h"
#include "offers/detection_rules.h"
#include "platform/machine.h"
#include "platform/system_info.h"

namespace kvr {
namespace {

bool storableSection(const std::string& section) {
  if (section.empty()) return false;
  for (const char c : section) {
    // A control character or a bracket would break the section header, so names with them are
    // refused and never written.
    if (static_cast<unsigned char>(c) < 32 || c == '[' || c == ']') return false;
  }
  return true;
}

}  // namespace

ShownVersions::ShownVersions(Machine& machine, std::string productCode)
    : machine_(machine), key_(std::move(productCode) + "_Install") {
  // The same file the eligibility rules read.
  std::string path = shownOffersRecordPath(machine_);
  if (path.empty()) {
    const std::string folder = GetSpecialFolder(machine_, CSIDL_COMMON_APPDATA);
    if (!folder.empty()) path = folder + "\\Kelvra\\kelvrapromotion.ini";
  }
  // When neither path resolves, file_ stays empty and both read and record do nothing.
  if (!path.empty()) file_ = machine_.hostPath(path);
}

std::string ShownVersions::read(const std::string& section) const {
  if (file_.empty() || !storableSection(section)) return {};
  return TIniFile(file_, static_cast<unsigned>(machine_.ansiCodePage()))
      .ReadString(section, key_, "");
}

bool ShownVersions::record(const std::string& version, const std::string& section) {
  if (file_.empty() || !storableSection(section)) return false;
  std::error_code error;
  // An error here is ignored; the return value comes from the write alone.
  std::filesystem::create_directories(file_.parent_path(), error);
  return TIniFile(file_, static_cast<unsigned>(machine_.ansiCodePage()))
      .WriteString(section, key_, version);
}

}  // namespace kvr
