/*
 * Helpers that rework backslash-separated path text on the string alone, without touching the file
 * system. appendProductFolder builds on withTrailingBackslash, and trimPathParts rebuilds a path
 * one part at a time.
 */
#include "install/path_text.h"

#include <cctype>

#include "base/text.h"
#include "install/product_constants.h"

namespace kvr {

std::string withTrailingBackslash(std::string_view path) {
  std::string result(path);
  if (!result.ends_with('\\')) result += '\\';
  return result;
}

std::string driveOfPath(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return {};
  if (!std::isalpha(static_cast<unsigned char>(path[0]))) return {};
  return std::string(path.substr(0, 2));
}

std::string appendProductFolder(std::string_view path) {
  std::string_view body = path;
  if (body.ends_with('\\')) body.remove_suffix(1);
  const std::size_t slash = body.find_last_of('\\');
  const std::string_view last = slash == std::string_view::npos ? body : body.substr(slash + 1);
  if (equalsIgnoreCase(last, kProductFolderName)) return std::string(path);
  return withTrailingBackslash(path) + std::string(kProductFolderName) + "\\";
}

std::string trimPathParts(std::string_view path) {
  std::string joined;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('\\', start);
    // The last part has no backslash after it, so end is npos and substr with length npos takes
    // the rest of the text. Empty parts between doubled backslashes stay, so the number of
    // backslashes never changes.
    joined += trimControl(path.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    joined += '\\';
    start = end + 1;
  }
  return joined;
}

}  // namespace kvr
