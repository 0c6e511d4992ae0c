// Where the product goes by default: the folder of an existing installation (the product's
// uninstall key), else "<Program Files>\Kelvra Screen Recorder\" with the 64-bit Program Files
// folder on a 64-bit system.
#pragma once

#include <optional>
#include <string>

#include "platform/machine.h"

namespace kvr {

// The "InstallLocation" of the product's uninstall key (HKEY_LOCAL_MACHINE, 32-bit view), empty
// when the value is missing or not a text; nullopt when the key does not exist. Never creates
// the key.
std::optional<std::string> readInstallLocation(Machine& machine);

struct DefaultDestination {
  std::string folder;             // with a trailing backslash
  bool alreadyInstalled = false;  // the uninstall key exists
};

DefaultDestination defaultDestination(Machine& machine);

// The default destination, moved to a fixed drive with 700 MiB free when its own has less.
// nullopt when no fixed drive has room (the caller tells the user and ends). When the folder
// cannot be worked out at all: the installer's own folder and "Kelvra Screen Recorder\".
std::optional<std::string> GetVDXSetupPath(Machine& machine);

}  // namespace kvr
