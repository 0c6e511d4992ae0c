/*
 * Parses fault text into FaultSet values and picks the faults for each request. takeFault reads
 * one fault word with its argument, parseFaults repeats that over a text, and parseFaultRules
 * turns each non-comment line into a pattern plus faults. FaultTable keeps the parsed rules under
 * one mutex and re-reads the file whenever its stat signature changes. It also keeps request
 * counters per rule and per path, which decide whether counted faults apply.
 */
#include "fault_rules.h"

#include <fnmatch.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace kvr::update_server {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void skipBlanks(std::string_view& text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
}

std::string_view trimmed(std::string_view text) {
  skipBlanks(text);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view takeWord(std::string_view& text) {
  skipBlanks(text);
  std::size_t end = 0;
  while (end < text.size() && !isBlank(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

bool takeNumber(std::string_view& text, std::uint64_t& value) {
  std::string_view word = takeWord(text);
  if (word.empty()) return false;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars rejects a leading sign for an unsigned value, and the end check rejects a word such
  // as "10k".
  return error == std::errc() && end == word.data() + word.size();
}

}  // namespace

bool FaultSet::empty() const {
  // fail-times and from-request are left out of this test, because on their own they change no
  // answer.
  return !resetAfter && !stallAfter && status == 0 && !upgradeHttp10 && !ignoreRanges &&
         !noLength && redirectUrl.empty() && !reply && rate == 0 && serveFile.empty();
}

bool FaultSet::appliesTo(std::uint64_t count) const {
  // An unset from-request (0) counts as 1.
  const std::uint64_t first = std::max<std::uint64_t>(fromRequest, 1);
  if (count < first) return false;
  // With from-request 3 and fail-times 2, requests 3 and 4 get the faults but 1, 2 and 5 do not;
  // fail-times 0 applies the faults to every request from the first one on.
  return failTimes == 0 || count - first < failTimes;
}

std::string takeFault(std::string_view& text, FaultSet& faults) {
  const std::string name(takeWord(text));
  std::uint64_t number = 0;
  // Each of these six takes one unsigned number, and a later fault of the same name overwrites an
  // earlier one.
  if (name == "reset-after" || name == "stall-after" || name == "rate" || name == "fail-times" ||
      name == "status" || name == "from-request") {
    if (!takeNumber(text, number)) return name + " needs a number";
    if (name == "reset-after") faults.resetAfter = number;
    if (name == "stall-after") faults.stallAfter = number;
    if (name == "rate") faults.rate = number;
    if (name == "fail-times") faults.failTimes = number;
    if (name == "from-request") {
      if (number == 0) return "from-request counts from 1";
      faults.fromRequest = number;
    }
    if (name == "status") {
      if (number < 100 || number > 599) return "status needs a code from 100 to 599";
      faults.status = static_cast<int>(number);
    }
  } else if (name == "redirect") {
    // The URL is a single word, so it cannot contain blanks; any words after it are read as
    // further faults.
    faults.redirectUrl = std::string(takeWord(text));
    if (faults.redirectUrl.empty()) return "redirect needs a URL";
  } else if (name == "serve-file") {
    faults.serveFile = std::string(takeWord(text));
    if (faults.serveFile.empty() || faults.serveFile.front() != '/') {
      return "serve-file needs a path of the served folder, such as /files/other.bin";
    }
  } else if (name == "reply") {
    // reply takes the rest of the text, trimmed, so it must be the last fault on a line; an empty
    // reply still counts as a reply.
    faults.reply = std::string(trimmed(text));
    text = {};
  } else if (name == "ignore-ranges") {
    faults.ignoreRanges = true;
  } else if (name == "upgrade-http10") {
    faults.upgradeHttp10 = true;
  } else if (name == "no-length") {
    faults.noLength = true;
  } else {
    return "unknown fault '" + name + "'";
  }
  return {};
}

std::string parseFaults(std::string_view text, FaultSet& faults) {
  for (skipBlanks(text); !text.empty(); skipBlanks(text)) {
    if (std::string error = takeFault(text, faults); !error.empty()) return error;
  }
  return {};
}

std::string parseFaultRules(std::string_view text, std::vector<FaultRule>& rules) {
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line feed is consumed whole.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Trimming also strips '\r', so files with CRLF line ends parse the same.
    line = trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    FaultRule rule;
    // The first word is the pattern. A line holding only a pattern gives a rule with no faults,
    // and it still shadows later rules and the command-line faults for the paths it matches.
    rule.pattern = std::string(takeWord(line));
    if (std::string error = parseFaults(line, rule.faults); !error.empty()) {
      return "line " + std::to_string(lineNumber) + ": " + error;
    }
    rules.push_back(std::move(rule));
  }
  return {};
}

bool patternMatches(const std::string& pattern, const std::string& path,
                    const std::string& target) {
  return fnmatch(pattern.c_str(), path.c_str(), 0) == 0 ||
         fnmatch(pattern.c_str(), target.c_str(), 0) == 0;
}

bool FaultTable::FileSignature::operator==(const FileSignature& other) const {
  // Device and inode catch a file replaced by rename, while size and the nanosecond modification
  // time catch edits made in place.
  return exists == other.exists && device == other.device && inode == other.inode &&
         size == other.size && modified.tv_sec == other.modified.tv_sec &&
         modified.tv_nsec == other.modified.tv_nsec;
}

FaultTable::FaultTable(std::filesystem::path file, FaultSet global)
    : file_(std::move(file)), global_(std::move(global)) {}

std::string FaultTable::load() {
  std::lock_guard lock(mutex_);
  return loadLocked();
}

FaultTable::FileSignature FaultTable::currentSignature() const {
  FileSignature signature;
  struct stat info {};
  // If stat fails, as for a missing file, exists stays false, which compares equal to a file that
  // is still missing.
  if (::stat(file_.c_str(), &info) == 0) {
    signature = {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
  }
  return signature;
}

std::string FaultTable::loadLocked() {
  if (file_.empty()) return {};
  // The signature is stored before the parse, so a broken file is not parsed again on every
  // request, only after its next change.
  loaded_ = currentSignature();
  std::vector<FaultRule> rules;
  // A missing faults file loads as no rules at all.
  if (loaded_.exists) {
    std::ifstream in(file_, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (std::string error = parseFaultRules(text, rules); !error.empty()) {
      return file_.string() + ": " + error;
    }
  }
  rules_ = std::move(rules);
  // Counters start again with every new set of rules.
  counts_.clear();
  return {};
}

void FaultTable::reloadIfChanged() {
  // Runs with mutex_ already held by faultsFor, which is why it calls loadLocked.
  if (file_.empty() || currentSignature() == loaded_) return;
  // A broken edit keeps the rules that were in force; say why on stderr.
  if (std::string error = loadLocked(); !error.empty()) {
    std::fprintf(stderr, "kvr-update-server: %s (rules kept)\n", error.c_str());
  }
}

FaultSet FaultTable::faultsFor(const std::string& path, const std::string& target) {
  std::lock_guard lock(mutex_);
  reloadIfChanged();
  std::size_t index = 0;
  const FaultSet* chosen = nullptr;
  for (; index < rules_.size(); ++index) {
    if (patternMatches(rules_[index].pattern, path, target)) {
      chosen = &rules_[index].faults;
      break;
    }
  }
  // When no rule matches, index equals rules_.size(), which gives the command-line faults a
  // counter key of their own.
  if (chosen == nullptr) chosen = &global_;
  if (chosen->counted()) {
    // Every request of the path counts, whether the faults apply to it or not.
    if (!chosen->appliesTo(++counts_[{index, path}])) return {};
  }
  return *chosen;
}

}  // namespace kvr::update_server
