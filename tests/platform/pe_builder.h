// Builds small Windows executables for the tests: a PE32 or PE32+ image whose only section
// holds a resource tree with one VS_VERSIONINFO, or no resource at all.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvr::test {

struct VersionTableFixture {
  std::string key;  // "040904B0"
  std::vector<std::pair<std::string, std::string>> strings;
};

struct VersionFixture {
  std::uint32_t fileVersionMs = 0x00040000, fileVersionLs = 0x00020001;  // 4.0.2.1
  std::vector<std::pair<std::uint16_t, std::uint16_t>> translations = {{0x0409, 0x04B0}};
  std::vector<VersionTableFixture> tables;
};

// The VS_VERSIONINFO block.
std::string buildVersionResource(const VersionFixture& version);

// A PE image; an empty resource gives an image without a resource directory.
std::string buildPeImage(const std::string& versionResource, bool pe32Plus = false);

}  // namespace kvr::test
