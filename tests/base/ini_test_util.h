// Helpers for the INI tests: byte fixtures spelled out by hand, so the tests do not lean on the
// encoder they check.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kvr::test {

// ASCII text as UTF-16 LE bytes.
inline std::string asciiUtf16Le(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

inline std::string asciiUtf16Be(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out += '\0';
    out += c;
  }
  return out;
}

inline unsigned permissionBits(const std::filesystem::path& path) {
  return static_cast<unsigned>(std::filesystem::status(path).permissions() &
                               std::filesystem::perms::mask);
}

inline std::size_t countEntries(const std::filesystem::path& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

}  // namespace kvr::test
