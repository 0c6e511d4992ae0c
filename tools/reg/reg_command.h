// One kvr-reg command line: parsed, then run against a registry store.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry_store.h"

namespace kvr::reg {

enum class Operation { Query, Add, Delete, Help };

struct Command {
  Operation operation = Operation::Help;
  RegistryHive hive = RegistryHive::LocalMachine;
  std::string path;                          // below the hive, without outer "\"
  std::string displayKey;                    // "HKEY_LOCAL_MACHINE\SOFTWARE\..."
  std::optional<std::string> valueName;      // /v NAME, or "" for /ve (the default value)
  std::uint32_t type = kRegSz;               // /t
  std::optional<std::string> data;           // /d
  RegistryView view = RegistryView::Bits64;  // /reg:32 or /reg:64; the tool itself is 64-bit
  bool force = false;                        // /f
};

// The arguments after the program name. nullopt with a message in error on bad syntax.
std::optional<Command> parseCommand(const std::vector<std::string>& args, std::string& error);

// Runs the command, printing as the Windows tool does; questions (without /f) are answered on
// in. Returns the exit code: 0 done or found, 1 otherwise. storeFailure, when given, words the
// store's own failures (kErrorRegistryCorrupt, kErrorRegistryIoFailed): which database, and why.
int runCommand(const Command& command, RegistryStore& store, std::istream& in, std::ostream& out,
               std::ostream& err, const std::function<std::string(RegStatus)>& storeFailure = {});

// The usage text of /?.
std::string usageText();

}  // namespace kvr::reg
