/*
 * Maps between Windows paths and host paths through a drive table built once in the constructor
 * and only read afterwards. parseWindowsPath normalizes separators and prefixes and applies dot
 * components. hostPath uses it, picks the drive's folder and walks existing folders without regard
 * to case through appendMatchingCase. windowsPath goes the other way, choosing the drive folder
 * with the most components above the path, first as written and then with links resolved.
 */
#include "platform/posix/path_mapper.h"

#include <cctype>
#include <system_error>

#include "base/text.h"

namespace kvr {

namespace fs = std::filesystem;

namespace {

char upperAscii(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool isDriveLetter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// Components of a lexically normal absolute path, without the root and empty tails.
std::vector<std::string> hostComponents(const fs::path& path) {
  std::vector<std::string> parts;
  for (const fs::path& part : path.relative_path()) {
    // A trailing separator yields an empty last element, which is skipped, so "/a/b/" gives {a,
    // b}.
    if (!part.empty() && part != ".") parts.push_back(part.string());
  }
  return parts;
}

// The components of path below folder; nullopt when path is not inside folder.
std::optional<std::vector<std::string>> below(const fs::path& folder, const fs::path& path) {
  std::vector<std::string> base = hostComponents(folder);
  std::vector<std::string> full = hostComponents(path);
  if (full.size() < base.size()) return std::nullopt;
  // Whole components are compared, so "/home/ab" is not below "/home/a".
  for (std::size_t i = 0; i < base.size(); ++i) {
    if (base[i] != full[i]) return std::nullopt;
  }
  return std::vector<std::string>(full.begin() + static_cast<std::ptrdiff_t>(base.size()),
                                  full.end());
}

}  // namespace

std::optional<WindowsPathParts> parseWindowsPath(std::string_view path) {
  // An embedded zero would silently cut the path short once it reaches the host.
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string text(path);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  // Both long-path prefixes are dropped, so "\\?\C:\x" parses like "C:\x", while "\\?\UNC\..."
  // stays refused.
  if (text.starts_with("\\\\?\\") || text.starts_with("\\??\\")) {
    text.erase(0, 4);
    if (text.starts_with("UNC\\")) return std::nullopt;
  }
  if (text.starts_with("\\\\")) return std::nullopt;  // UNC and device paths

  WindowsPathParts parts;
  std::string_view rest = text;
  if (rest.size() >= 2 && rest[1] == ':' && isDriveLetter(rest[0])) {
    parts.drive = upperAscii(rest[0]);
    rest.remove_prefix(2);  // "C:x" is taken as "C:\x": there is no per-drive current folder
  } else if (rest.starts_with('\\')) {
    parts.rooted = true;
  }
  std::size_t start = 0;
  // Using <= takes the text after the last separator, or the whole text when there is none, and
  // start passes the end only after that.
  while (start <= rest.size()) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view component = rest.substr(start, end - start);
    if (component == "..") {
      // ".." removes the last real component; with nothing left to remove, a drive or rooted path
      // drops it, e.g. "C:\..\x" gives {x}.
      if (!parts.components.empty() && parts.components.back() != "..") {
        parts.components.pop_back();
      } else if (!parts.drive && !parts.rooted) {
        parts.components.emplace_back("..");  // a relative path may leave its folder
      }
    } else if (!component.empty() && component != ".") {
      parts.components.emplace_back(component);
    }
    start = end + 1;
  }
  return parts;
}

fs::path appendMatchingCase(const fs::path& folder, const std::string& name) {
  fs::path exact = folder / name;
  std::error_code error;
  // symlink_status counts a dangling link as existing, so it is not replaced by an entry of other
  // case.
  if (fs::exists(fs::symlink_status(exact, error))) return exact;
  // An unreadable or missing folder sets error and skips the loop; among entries the first match
  // in directory order wins.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string candidate = it->path().filename().string();
    if (equalsIgnoreCase(candidate, name)) return it->path();
  }
  // With no match, the name goes in as given, so new files get the caller's case.
  return exact;
}

PathMapper::PathMapper(fs::path prefix, const std::vector<DriveEntry>& drives) {
  for (const DriveEntry& entry : drives) {
    fs::path folder(entry.folder);
    // A relative drive folder is taken against the prefix.
    if (folder.is_relative()) folder = prefix / folder;
    folder = folder.lexically_normal();
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(folder, error);
    // A folder that cannot be resolved keeps its lexical form.
    if (error) canonical = folder;
    drives_.push_back({upperAscii(entry.letter), folder, canonical});
  }
}

const PathMapper::Drive* PathMapper::findDrive(char letter) const {
  for (const Drive& drive : drives_) {
    if (drive.letter == upperAscii(letter)) return &drive;
  }
  return nullptr;
}

fs::path PathMapper::driveFolder(char letter) const {
  const Drive* drive = findDrive(letter);
  return drive ? drive->folder : fs::path();
}

fs::path PathMapper::hostPath(std::string_view windowsPath) const {
  if (windowsPath.empty()) return {};
  auto parts = parseWindowsPath(windowsPath);
  if (!parts) return {};
  if (!parts->drive && !parts->rooted) {
    fs::path relative;
    for (const std::string& c : parts->components) relative /= c;
    // A path whose components all cancel, e.g. "a\..", maps to ".".
    return relative.empty() ? fs::path(".") : relative;
  }
  char letter = parts->drive;
  if (!letter) {
    // The root of the drive that holds the current folder.
    std::error_code error;
    // A result shorter than two characters means no drive holds the current folder.
    std::string current = this->windowsPath(fs::current_path(error));
    if (error || current.size() < 2) return {};
    letter = current[0];
  }
  const Drive* drive = findDrive(letter);
  if (!drive) return {};
  fs::path host = drive->folder;
  std::error_code error;
  // Case matching only goes on while the walk stays in existing folders; from the first missing
  // component on, the rest are appended as given.
  bool matching = fs::is_directory(host, error);
  for (const std::string& component : parts->components) {
    if (matching) {
      host = appendMatchingCase(host, component);
      matching = fs::is_directory(host, error);
    } else {
      host /= component;
    }
  }
  return host;
}

std::string PathMapper::windowsPath(const fs::path& hostPath) const {
  if (hostPath.empty()) return {};
  std::error_code error;
  fs::path absolute = hostPath.is_absolute() ? hostPath : fs::current_path(error) / hostPath;
  if (error) return {};
  absolute = absolute.lexically_normal();

  // The deepest drive folder that holds the path, first as written, then with links resolved.
  auto match = [this](const fs::path& path, bool canonical) -> std::string {
    const Drive* best = nullptr;
    std::vector<std::string> bestRest;
    std::size_t bestDepth = 0;
    for (const Drive& drive : drives_) {
      const fs::path& folder = canonical ? drive.canonical : drive.folder;
      auto rest = below(folder, path);
      const std::size_t depth = hostComponents(folder).size();
      // Depth counts the folder's components, so "/" has depth 0 and any deeper drive that holds
      // the path beats it; on a tie the earlier drive in the table is kept.
      if (rest && (!best || depth > bestDepth)) {
        best = &drive;
        bestRest = std::move(*rest);
        bestDepth = depth;
      }
    }
    if (!best) return {};
    // For a drive's own folder bestRest is empty and the result is "X:\".
    std::string result{best->letter, ':', '\\'};
    for (std::size_t i = 0; i < bestRest.size(); ++i) {
      if (i) result += '\\';
      result += bestRest[i];
    }
    return result;
  };
  std::string plain = match(absolute, false);
  fs::path canonical = fs::weakly_canonical(absolute, error);
  if (error) return plain;
  std::string resolved = match(canonical, true);
  // Prefer a real drive over the host-root drive when links hide that the path lies in one.
  if (plain.empty() || (plain.size() >= 1 && driveFolder(plain[0]) == fs::path("/") &&
                        !resolved.empty() && driveFolder(resolved[0]) != fs::path("/"))) {
    return resolved;
  }
  return plain;
}

}  // namespace kvr
