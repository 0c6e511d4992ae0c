// Faults the update server injects into its answers, and the table that says which apply to
// a request. Rules come from a faults file (re-read whenever it changes) and from the command
// line (a last rule that matches every path).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvr::update_server {

struct FaultSet {
  std::optional<std::uint64_t> resetAfter;  // send this many body bytes, then reset
  std::optional<std::uint64_t> stallAfter;  // send this many body bytes, then go silent
  int status = 0;                           // answer with this status and a small page
  bool upgradeHttp10 = false;               // answer HTTP/1.0 requests with 426
  bool ignoreRanges = false;                // answer 200 with the whole file
  bool noLength = false;                    // send no Content-Length, close at the end
  std::string redirectUrl;                  // answer 302 with this Location
  std::optional<std::string> reply;         // answer 200 with this text
  std::uint64_t rate = 0;                   // bytes per second per connection, 0 = no limit
  std::string serveFile;                    // answer with this file of the folder instead
  std::uint64_t failTimes = 0;              // faults apply to K requests only...
  std::uint64_t fromRequest = 0;            // ...counted from the Nth request of a path on

  // Whether the rule's faults apply to the `count`th request (1-based) of a path.
  bool appliesTo(std::uint64_t count) const;
  bool counted() const { return failTimes > 0 || fromRequest > 1; }

  bool empty() const;
};

// Reads one fault ("reset-after 100", "ignore-ranges", "reply some text") from the front of
// `text`, which is advanced past it. A reply takes the rest of the text. Returns an error
// message, or empty on success.
std::string takeFault(std::string_view& text, FaultSet& faults);

// Reads every fault of `text`. Returns an error message, or empty on success.
std::string parseFaults(std::string_view text, FaultSet& faults);

struct FaultRule {
  std::string pattern;  // shell pattern, matched against the path and against path?query
  FaultSet faults;
};

// Parses a faults file: one rule a line, "PATTERN fault [args] [fault [args]...]"; blank lines
// and lines starting with '#' are skipped. Returns an error message naming the line, or empty.
std::string parseFaultRules(std::string_view text, std::vector<FaultRule>& rules);

bool patternMatches(const std::string& pattern, const std::string& path, const std::string& target);

class FaultTable {
 public:
  // `file` may be empty (no faults file). `global` applies to paths no file rule matches.
  FaultTable(std::filesystem::path file, FaultSet global);

  // Loads the faults file now; returns an error message, or empty.
  std::string load();

  // The faults for one request (the first matching rule), counted against its fail-times.
  FaultSet faultsFor(const std::string& path, const std::string& target);

 private:
  struct FileSignature {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileSignature& other) const;
  };
  FileSignature currentSignature() const;
  std::string loadLocked();
  void reloadIfChanged();

  std::mutex mutex_;
  std::filesystem::path file_;
  FaultSet global_;
  std::vector<FaultRule> rules_;
  FileSignature loaded_;
  std::map<std::pair<std::size_t, std::string>, std::uint64_t> counts_;
};

}  // namespace kvr::update_server
