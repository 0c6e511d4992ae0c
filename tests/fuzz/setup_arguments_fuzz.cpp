// The demo setup's command-line reader: any line must parse without a crash, and a folder it
// finds always ends with a backslash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "demo-setup/setup_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const kvr::demo::SetupArguments arguments = kvr::demo::parseSetupArguments(line);
  if (arguments.dir && !arguments.dir->empty() && arguments.dir->back() != '\\') std::abort();
  return 0;
}
