/*
 * Picks the installer's switches out of its argument list, skipping parameter 0. parseCommandLine
 * first looks for the install-only switch followed by an existing file. Only when that fails are
 * the silent and no-restart switches read. The insur value is read in every case.
 */
#include "install/command_line.h"

#include "base/text.h"

namespace kvr {

namespace {

constexpr std::string_view kInnoSetupSwitch = "/InnoSetup";
constexpr std::string_view kSilentSwitch = "/silent";
constexpr std::string_view kNoRestartSwitch = "/norestart";
constexpr std::string_view kInsurSwitch = "/insur=";

}  // namespace

std::optional<std::string> innoSetupFile(const std::vector<std::string>& args,
                                         const ExistingFileResolver& existingFile) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!equalsIgnoreCase(args[i], kInnoSetupSwitch)) continue;
    // Only the first occurrence is considered: a missing argument, a missing resolver or a file
    // that does not resolve ends the search.
    if (i + 1 >= args.size() || !existingFile) return std::nullopt;
    return existingFile(args[i + 1]);
  }
  return std::nullopt;
}

bool hasSwitch(const std::vector<std::string>& args, std::string_view name) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (equalsIgnoreCase(args[i], name)) return true;
  }
  return false;
}

std::string insurValue(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    // This match is case-sensitive, unlike the other switches.
    const std::size_t at = args[i].find(kInsurSwitch);
    if (at == std::string::npos) continue;
    // Only the switch itself goes; what stands before it stays part of the value.
    std::string rest = args[i];
    // Example: "x/insur=abc " becomes "xabc " here and "xabc" after trimming.
    rest.erase(at, kInsurSwitch.size());
    return trimControl(rest);
  }
  return {};
}

CommandLineSwitches parseCommandLine(const std::vector<std::string>& args,
                                     const ExistingFileResolver& existingFile) {
  CommandLineSwitches switches;
  if (auto file = innoSetupFile(args, existingFile)) {
    switches.innoSetupMode = true;
    switches.setupFile = *file;
  } else {
    switches.silent = hasSwitch(args, kSilentSwitch);
    switches.noRestart = hasSwitch(args, kNoRestartSwitch);
  }
  switches.insur = insurValue(args);
  return switches;
}

}  // namespace kvr
