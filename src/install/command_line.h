// The installer's own command line: "/InnoSetup" <file>, "/silent", "/norestart", "/insur=".
// Parameter 0, the program's own path, is never read as a switch; nothing else is read.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvr {

// The Windows path of an existing file named by a parameter; nullopt when there is none.
using ExistingFileResolver = std::function<std::optional<std::string>(const std::string&)>;

struct CommandLineSwitches {
  // "/InnoSetup" followed by an existing file: install-only mode with that file as the setup.
  bool innoSetupMode = false;
  std::string setupFile;  // set only in install-only mode
  // Read only outside install-only mode.
  bool silent = false;
  bool noRestart = false;
  // "/insur=" value; read in every mode.
  std::string insur;
};

// The file after the first "/InnoSetup" (case ignored) when it exists. Only the first occurrence
// counts: when its file is missing, or nothing follows, the switch has no effect.
std::optional<std::string> innoSetupFile(const std::vector<std::string>& args,
                                         const ExistingFileResolver& existingFile);

// A parameter equal to name, case ignored.
bool hasSwitch(const std::vector<std::string>& args, std::string_view name);

// The first parameter holding "/insur=" (case-sensitive) without exactly that switch, trimmed;
// empty when no parameter holds it.
std::string insurValue(const std::vector<std::string>& args);

CommandLineSwitches parseCommandLine(const std::vector<std::string>& args,
                                     const ExistingFileResolver& existingFile);

}  // namespace kvr
