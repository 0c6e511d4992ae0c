// The installer's outside inputs at start: its command line, the data appended to its file and
// the paths a user types. The first byte picks the parser; the rest is the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "install/appended_data.h"
#include "install/command_line.h"
#include "install/path_filter.h"
#include "install/path_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      // Parameters separated by line breaks; every name that starts with "C:" exists.
      std::vector<std::string> args{"C:\\installer.exe"};
      std::size_t start = 0;
      while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        args.emplace_back(input.substr(start, end - start));
        start = end + 1;
      }
      const kvr::CommandLineSwitches switches =
          kvr::parseCommandLine(args, [](const std::string& path) -> std::optional<std::string> {
            if (path.starts_with("C:")) return path;
            return std::nullopt;
          });
      if (switches.innoSetupMode && (switches.silent || switches.noRestart)) __builtin_trap();
      if (switches.insur.size() > input.size()) __builtin_trap();
      break;
    }
    case 1: {
      const std::string appended = kvr::appendedDataFromTrailer(input);
      if (appended.size() > kvr::kAppendedDataSize) __builtin_trap();
      if (!appended.empty() && appended.find("\"a_aid\"") == std::string::npos) __builtin_trap();
      kvr::showsLoadingWindow(appended);
      break;
    }
    default: {
      const std::string kept = kvr::filterTypedPath(input);
      if (!input.starts_with(kept)) __builtin_trap();
      const std::string trimmed = kvr::trimPathParts(input);
      const std::string destination = kvr::appendProductFolder(trimmed);
      if (!destination.starts_with(trimmed)) __builtin_trap();
      kvr::driveOfPath(destination);
      break;
    }
  }
  return 0;
}
