/*
 * Resolves a request path to a regular file inside a canonical root. The path is split on '/' and
 * joined onto the root, with empty and "." segments dropped and ".." refused. Canonical resolution
 * then follows every symbolic link, and the real path must still begin with all of the root's
 * components.
 */
#include "file_lookup.h"

#include <algorithm>
#include <system_error>

namespace kvr::update_server {
namespace {

namespace fs = std::filesystem;
using Result = FileLookup::Result;

bool isInside(const fs::path& root, const fs::path& candidate) {
  // Comparing whole path components means a root of /srv/www does not contain /srv/www2.
  auto [rootEnd, candidateEnd] =
      std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
  return rootEnd == root.end();
}

FileLookup regularFileUnder(const fs::path& root, const fs::path& joined) {
  std::error_code error;
  const fs::path real = fs::canonical(joined, error);
  // canonical fails when any part of the path is missing, and that is answered NotFound.
  if (error) return {Result::NotFound};
  if (!isInside(root, real)) return {Result::Forbidden};
  if (!fs::is_regular_file(real, error)) return {Result::NotFound};
  const std::uintmax_t size = fs::file_size(real, error);
  if (error) return {Result::NotFound};
  return {Result::Found, real, size};
}

}  // namespace

FileLookup lookupFile(const fs::path& root, const std::string& path) {
  if (path.empty() || path.front() != '/') return {Result::Forbidden};
  if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) {
    return {Result::Forbidden};
  }
  fs::path joined = root;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment == "..") return {Result::Forbidden};
    if (!segment.empty() && segment != ".") joined /= segment;
    start = end + 1;
  }

  std::error_code error;
  if (fs::is_directory(joined, error)) {
    for (const char* index : {"index.json", "index.html"}) {
      FileLookup found = regularFileUnder(root, joined / index);
      // A Forbidden index, one that links out of the tree, is returned as it is instead of trying
      // the next name.
      if (found.result != Result::NotFound) return found;
    }
    // The folder itself may be a link out of the served tree.
    const fs::path real = fs::canonical(joined, error);
    if (!error && !isInside(root, real)) return {Result::Forbidden};
    // A folder with no index inside the tree is NotFound; there is no listing.
    return {Result::NotFound};
  }
  return regularFileUnder(root, joined);
}

}  // namespace kvr::update_server
