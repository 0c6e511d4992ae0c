// What kvr-fetch asks of the system it runs on.
#pragma once

#include <filesystem>

namespace kvr {

// Whether the standard output is a terminal, so progress may redraw one line.
bool stdoutIsTerminal();

// Where kvr-fetch keeps a machine of its own when KVR_PREFIX names none; a real Windows machine
// needs no folder.
std::filesystem::path ownMachinePrefix();

}  // namespace kvr
