#include <windows.h>

#include "fetch_system.h"

namespace kvr {

bool stdoutIsTerminal() {
  // A console answers for its mode; a pipe or a file does not.
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

std::filesystem::path ownMachinePrefix() {
  return {};
}

}  // namespace kvr
