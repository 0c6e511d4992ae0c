// Attribution markers: where this installation came from, written into the product's registry
// key right before a downloaded setup runs, for the installed product to read later.
//
// Two sources feed them: the "/insur=" value of the installer's command line, and an attribution
// block that the distribution channel appends to the installer's file: a JSON object between
// "[||" and "||]" within the file's last 512 bytes, for example
//   [||{"aff":true,"aff_param":{"c":"x"},"insur":"partner","a_aid":"123"}||]
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "install/uninstall_date.h"
#include "platform/machine.h"
#include "platform/registry_store.h"

namespace kvr {

// The key the installer passes (under HKEY_LOCAL_MACHINE, 32-bit view).
inline constexpr std::string_view kProductMachineKey = "SOFTWARE\\Kelvra Screen Recorder";
inline constexpr std::size_t kAttributionTrailerSize = 512;

// The block within the last bytes of a file (at most kAttributionTrailerSize of them): the text
// between the first "[||" and the first "||]", trimmed of blanks and control characters.
// nullopt when the window is not valid UTF-8 as a whole (binary data, or a character cut at the
// window's start), when a marker is missing, or when "||]" does not start after "[||" ends.
std::optional<std::string> AttributionBlockFromTrailer(std::string_view trailer);

// The block of a file; nullopt when it is missing, unreadable or shorter than 512 bytes.
std::optional<std::string> ReadAttributionBlock(const std::filesystem::path& hostFile);

// What a block asks to write.
struct AttributionBlock {
  bool aff = false;  // the member aff is the JSON boolean true
  // aff_param's members as name=value joined by "&" (a member that is not a string gives
  // "name="); nullopt when aff_param is missing or not an object.
  std::optional<std::string> affParam;
  std::string insur;  // the member insur, trimmed; empty when missing or not a string
  // Every other member (names other than aff, aff_param, insur, case ignored), in order: its
  // string, or an empty string for a member that is not a string. Names that cannot be value
  // names (empty, or with control characters) are left out.
  std::vector<std::pair<std::string, std::string>> values;
};

// nullopt when the block is not a JSON object.
std::optional<AttributionBlock> ParseAttributionBlock(std::string_view blockText);

// Where the values go.
struct AttributionTarget {
  RegistryHive rootKey = RegistryHive::LocalMachine;
  std::string key{kProductMachineKey};
  // false: the 32-bit view on a 64-bit system (the only view elsewhere).
  bool use64BitView = false;
};

// Writes the "insur" value by its rules:
//   not a reinstall, no "insur" yet          -> value, or "other" when value is empty
//   not a reinstall, an "insur" already      -> the same, but only when "UninstallDate" (in the
//                                               user's locale format) is at least 24 hours
//                                               before now; missing or unreadable counts as now
//   a reinstall, no "insur" yet              -> "old"
//   a reinstall, an "insur" already          -> nothing
// now: the local wall-clock time (default: the current one). Never raises.
void WriteInsur(Machine& machine, const std::string& value, const AttributionTarget& target,
                bool reinstall, std::optional<WallTime> now = std::nullopt);

// Reads the block of exeFile (a Windows path; blockText receives it, empty without one) and
// writes, under the target key (created when missing):
//   "aff"       REG_DWORD 1, when the block's aff is true and the product is not installed yet
//               or the key already holds a non-zero integer "aff";
//   "aff_param" REG_SZ, when "aff" was written and the block has an aff_param object;
//   "insur"     by WriteInsur, from insur when it is not empty, else from the block's insur;
//   the block's other members as REG_SZ values.
// Without a block, or when it is not a JSON object, only WriteInsur(insur) runs. Never raises;
// an error ends the call and what was written stays.
void WriteAttribution(Machine& machine, const std::string& insur, const std::string& exeFile,
                      std::string& blockText, const AttributionTarget& target,
                      bool alreadyInstalled, std::optional<WallTime> now = std::nullopt);

}  // namespace kvr
