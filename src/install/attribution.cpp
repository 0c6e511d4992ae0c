/*
 * Collects attribution markers from an installer file's trailing block and from a caller-given
 * insur value, and writes them as registry values under a target key. ReadAttributionBlock reads
 * the last bytes from disk, and AttributionBlockFromTrailer extracts the text between the markers.
 * ParseAttributionBlock turns that JSON into an AttributionBlock. WriteAttribution then writes
 * aff, aff_param, insur (through WriteInsur and decideInsur) and the remaining members. Registry
 * and parse errors are caught inside and logged through debugTrace, so callers see no exceptions.
 */
#include "install/attribution.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "platform/debug_trace.h"
#include "platform/registry.h"

namespace kvr {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kOpenMarker = "[||";
constexpr std::string_view kCloseMarker = "||]";
constexpr std::string_view kAffName = "aff";
constexpr std::string_view kAffParamName = "aff_param";
constexpr std::string_view kInsurName = "insur";
constexpr std::string_view kUninstallDateName = "UninstallDate";
// How long after the recorded uninstall time an existing insur may be replaced by a fresh
// install's value.
constexpr auto kReplaceAfter = std::chrono::hours(24);

// Strict UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool validUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
      minimum = 0x10000;
    } else {
      return false;
    }
    // A lead byte too close to the end to hold its continuation bytes is a cut character.
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: for C3 A9 the lead gives 0x03 and the result is
      // (0x03 << 6) | 0x29 = 0xE9.
      code = (code << 6) | (next & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below the two-byte minimum 0x80, so
    // it fails.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::uint32_t accessFor(const AttributionTarget& target) {
  return kKeyAllAccess | (target.use64BitView ? kKeyWow64_64Key : kKeyWow64_32Key);
}

bool openTarget(TRegistry& registry, const AttributionTarget& target) {
  registry.SetRootKey(target.rootKey);
  // The second argument asks for the key to be created when missing, so the writes that follow go
  // to an existing key.
  return registry.OpenKey("\\" + target.key, true);
}

// A value that reads as a non-zero integer (REG_DWORD or REG_QWORD); anything else counts as 0.
bool holdsNonZeroInteger(TRegistry& registry, const std::string& name) {
  try {
    // ValueExists comes first so a missing value is not read; a read of the wrong type throws and
    // is treated as 0.
    return registry.ValueExists(name) && registry.ReadInteger64(name) != 0;
  } catch (const ERegistryException&) {
    return false;
  }
}

std::string stringOrEmpty(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

std::string joinAffParams(const Json& params) {
  std::string joined;
  for (const auto& [name, value] : params.items()) {
    if (!joined.empty()) joined += '&';
    // Example: {"c":"x","d":1} gives c=x&d= because a non-string value becomes empty.
    joined += name + "=" + stringOrEmpty(value);
  }
  return joined;
}

bool isReservedName(std::string_view name) {
  return equalsIgnoreCase(name, kAffName) || equalsIgnoreCase(name, kAffParamName) ||
         equalsIgnoreCase(name, kInsurName);
}

// A member name that can be a value name: not empty (that would be the key's default value) and
// without control characters.
bool usableValueName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

// What "insur" becomes; nullopt when it stays as it is.
std::optional<std::string> decideInsur(const std::string& value, const std::string& existing,
                                       bool reinstall, WallTime uninstalled, WallTime now) {
  // On a reinstall only a missing insur is filled, with old; an existing one is kept.
  if (reinstall) {
    if (existing.empty()) return std::string("old");
    return std::nullopt;
  }
  // Example: an UninstallDate 10 hours before now gives 10 h < 24 h, so an existing insur stays;
  // at 30 hours it is replaced.
  if (!existing.empty() && now - uninstalled < kReplaceAfter) return std::nullopt;
  return value.empty() ? std::string("other") : value;
}

}  // namespace

std::optional<std::string> AttributionBlockFromTrailer(std::string_view trailer) {
  if (trailer.size() > kAttributionTrailerSize) {
    trailer = trailer.substr(trailer.size() - kAttributionTrailerSize);
  }
  if (!validUtf8(trailer)) return std::nullopt;
  const std::size_t open = trailer.find(kOpenMarker);
  const std::size_t close = trailer.find(kCloseMarker);
  if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
  // Both finds search from the window's start, so a close marker at or before the open marker's
  // end is rejected; "||]x[||" fails with close 0 < open 4 + 3.
  if (close < open + kOpenMarker.size()) return std::nullopt;
  const std::size_t start = open + kOpenMarker.size();
  return trimControl(trailer.substr(start, close - start));
}

std::optional<std::string> ReadAttributionBlock(const std::filesystem::path& hostFile) {
  std::error_code error;
  if (hostFile.empty() || !std::filesystem::is_regular_file(hostFile, error)) return std::nullopt;
  const auto size = std::filesystem::file_size(hostFile, error);
  if (error || size < kAttributionTrailerSize) return std::nullopt;
  std::ifstream in(hostFile, std::ios::binary);
  if (!in.seekg(static_cast<std::streamoff>(size - kAttributionTrailerSize))) return std::nullopt;
  std::string trailer(kAttributionTrailerSize, '\0');
  if (!in.read(trailer.data(), static_cast<std::streamsize>(trailer.size()))) return std::nullopt;
  return AttributionBlockFromTrailer(trailer);
}

void WriteInsur(Machine& machine, const std::string& value, const AttributionTarget& target,
                bool reinstall, std::optional<WallTime> now) {
  debugTrace("WriteInsur :" + value);
  debugTrace(std::string("Reinstall :") + (reinstall ? "-1" : "0"));
  try {
    TRegistry registry(machine, accessFor(target));
    if (!openTarget(registry, target)) return;
    const WallTime current = now ? *now : LocalWallTime(std::chrono::system_clock::now());

    std::string existing;
    try {
      // A missing or non-text insur throws; the catch leaves existing empty, which decideInsur
      // reads as no insur yet.
      existing = registry.ReadString(std::string(kInsurName));
    } catch (const ERegistryException& error) {
      debugTrace(std::string("WriteInsur insur:") + error.what());
    }
    std::string uninstallDate;
    try {
      uninstallDate = registry.ReadString(std::string(kUninstallDateName));
    } catch (const ERegistryException& error) {
      debugTrace(std::string("WriteInsur UninstallDateStr:") + error.what());
    }
    const WallTime uninstalled =
        ParseLocaleDateTime(uninstallDate, machine.userLocaleName()).value_or(current);

    if (auto write = decideInsur(value, existing, reinstall, uninstalled, current)) {
      registry.WriteString(std::string(kInsurName), *write);
    }
  } catch (const std::exception& error) {
    debugTrace(std::string("WriteInsur:") + error.what());
  }
}

std::optional<AttributionBlock> ParseAttributionBlock(std::string_view blockText) {
  const Json json = Json::parse(blockText, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  AttributionBlock block;
  if (const auto aff = json.find(std::string(kAffName)); aff != json.end()) {
    // Any aff that is not a JSON boolean, such as the string "true", counts as false.
    block.aff = aff->is_boolean() && aff->get<bool>();
  }
  if (const auto params = json.find(std::string(kAffParamName));
      params != json.end() && params->is_object()) {
    block.affParam = joinAffParams(*params);
  }
  if (const auto insur = json.find(std::string(kInsurName)); insur != json.end()) {
    block.insur = trimControl(stringOrEmpty(*insur));
  }
  // ordered_json keeps the block's member order, so the values are written in the order they
  // appear.
  for (const auto& [name, value] : json.items()) {
    if (usableValueName(name) && !isReservedName(name)) {
      block.values.emplace_back(name, stringOrEmpty(value));
    }
  }
  return block;
}

void WriteAttribution(Machine& machine, const std::string& insur, const std::string& exeFile,
                      std::string& blockText, const AttributionTarget& target,
                      bool alreadyInstalled, std::optional<WallTime> now) {
  try {
    const std::optional<std::string> text = ReadAttributionBlock(machine.hostPath(exeFile));
    // blockText is filled before parsing, so the caller gets the raw text even when it is not
    // JSON.
    blockText = text.value_or("");
    const std::optional<AttributionBlock> block =
        text ? ParseAttributionBlock(*text) : std::nullopt;
    if (!block) {
      WriteInsur(machine, insur, target, alreadyInstalled, now);
      return;
    }

    TRegistry registry(machine, accessFor(target));
    if (!openTarget(registry, target)) return;

    const std::string affName(kAffName);
    // On a fresh install aff is written whenever the block asks; on a reinstall only when the key
    // already holds a non-zero aff.
    if (block->aff && (!alreadyInstalled || holdsNonZeroInteger(registry, affName))) {
      registry.WriteInteger(affName, 1);
      if (block->affParam) registry.WriteString(std::string(kAffParamName), *block->affParam);
    }
    // The command-line value takes precedence; the block's insur is used only when the
    // command-line value is empty.
    WriteInsur(machine, insur.empty() ? block->insur : insur, target, alreadyInstalled, now);
    // Reserved names were filtered out case-insensitively by ParseAttributionBlock, so these
    // writes do not touch aff, aff_param or insur.
    for (const auto& [name, value] : block->values) registry.WriteString(name, value);
  } catch (const std::exception& error) {
    debugTrace(std::string("WriteAttribution: ") + error.what());
  }
}

}  // namespace kvr
