// Maps a request path to a regular file under the served folder, refusing every way out of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kvr::update_server {

struct FileLookup {
  enum class Result { Found, NotFound, Forbidden };
  Result result = Result::NotFound;
  std::filesystem::path file;
  std::uint64_t size = 0;
};

// `root` must be canonical. `path` is the decoded request path ("/a/b.txt"). A folder is
// answered by its "index.json" or "index.html" when one exists. "..", backslashes, NUL bytes,
// paths that do not start with '/' and symbolic links leading out of `root` are refused.
FileLookup lookupFile(const std::filesystem::path& root, const std::string& path);

}  // namespace kvr::update_server
