// The detection rule file of an offer: fetched from the offer's rule address and kept as
// "MalwareCfg.ini" in the temporary folder. Only a rule file that arrived whole in this call is
// evaluated: the stored copy is replaced atomically, and a failed fetch never falls back on a
// copy left by an earlier offer or run.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace kvr {

class HttpContext;
class Machine;

inline constexpr std::string_view kRuleFileName = "MalwareCfg.ini";
// Largest rule file accepted; a larger reply counts as a failed fetch.
inline constexpr std::size_t kMaxRuleFileBytes = 1024 * 1024;
inline constexpr std::chrono::milliseconds kRuleFileTimeout{15000};
// All rule-file fetches of one offer selection together: a server whose rule files stall cannot
// hold the loading window longer than this, however many offers name them.
inline constexpr std::chrono::milliseconds kRuleFilesBudget{20000};

// GETs url (http or https). On a complete reply with a status below 400: replaces the stored
// copy and returns the text (decoded by its byte-order mark, else in the machine's code page).
// nullopt on any failure; the stored copy is then left as it was and not used.
std::optional<std::string> fetchRuleFile(HttpContext& http, Machine& machine,
                                         const std::string& url,
                                         std::chrono::milliseconds timeout = kRuleFileTimeout);

// The rule files of one selection: each address is fetched once (its outcome, text or failure,
// is kept), each fetch waits at most what is left of one overall budget that starts with the
// first fetch, and once the budget is spent no more are fetched. Safe to use from any thread.
class RuleFileCache {
 public:
  explicit RuleFileCache(std::chrono::milliseconds budget = kRuleFilesBudget,
                         const Clock& clock = systemClock())
      : budget_(budget), clock_(clock) {}

  std::optional<std::string> get(HttpContext& http, Machine& machine, const std::string& url);

 private:
  std::mutex mutex_;
  std::chrono::milliseconds budget_;
  const Clock& clock_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::map<std::string, std::optional<std::string>> fetched_;
};

}  // namespace kvr
