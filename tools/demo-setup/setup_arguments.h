// The command line of the demo setup, read the way the real setup program reads its own: switches
// start with "/" and ignore case, "/DIR=" takes a folder in double quotes (a backslash before the
// closing quote belongs to the folder), "/TASKS=" a comma-separated list, and any other word is
// kept as an extra value (the installer passes its "/insur=" value that way).
//
// On the emulated machine the program gets the line already split by the C runtime's rules, which
// read the folder's final backslash as escaping the quote. Joining the pieces with blanks gives a
// text this parser reads to the same result as the original line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::demo {

struct SetupArguments {
  bool verySilent = false;  // "/VERYSILENT"
  bool silent = false;      // "/SILENT"
  bool suppressMsgBoxes = false;
  bool noRestart = false;
  bool noStartupPrompt = false;  // "/SP-"
  bool uninstall = false;        // "/UNINSTALL": the product's own switch
  bool installer = false;        // "/INSTALLER": the product's own switch
  bool createTaskbar = false;    // "/CreateTaskbar"
  bool doNotWriteInsur = false;  // "/DoNotWirteInsur"
  // The destination with a trailing backslash; nullopt without "/DIR=".
  std::optional<std::string> dir;
  // The tasks of "/TASKS=" (empty names dropped); nullopt without the switch.
  std::optional<std::vector<std::string>> tasks;
  // Switches this program does not know, and words that are not switches, in order.
  std::vector<std::string> unknownSwitches;
  std::vector<std::string> extra;

  bool hasTask(std::string_view name) const;
};

SetupArguments parseSetupArguments(std::string_view commandLine);

// The arguments from argv[first] on (by default those after the program's own path), joined with
// blanks.
std::string joinArguments(int argc, char** argv, int first = 1);

}  // namespace kvr::demo
