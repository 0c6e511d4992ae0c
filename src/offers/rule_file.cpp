/*
 * Fetches offer rule files over HTTP, returns their decoded text and keeps a copy in the temporary
 * folder. RuleFileCache::get sits in front of fetchRuleFile: it runs one fetch at a time,
 * remembers the outcome for each address, and passes on only what is left of the shared budget as
 * the timeout.
 */
#include "offers/rule_file.h"

#include <algorithm>
#include <system_error>

#include "base/atomic_file.h"
#include "base/text.h"
#include "net/http/http_context.h"
#include "net/http/http_request.h"
#include "platform/debug_trace.h"
#include "platform/machine.h"

namespace kvr {

std::optional<std::string> fetchRuleFile(HttpContext& http, Machine& machine,
                                         const std::string& url,
                                         std::chrono::milliseconds timeout) {
  std::string lower = toLower(url.substr(0, 8));
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return std::nullopt;
  HttpRequest request;
  request.url = url;
  // The remaining budget can only shorten a fetch; it never lengthens one past kRuleFileTimeout.
  request.timeout = std::min(timeout, kRuleFileTimeout);
  request.maxReplyBytes = kMaxRuleFileBytes;
  std::string body;
  HttpReply reply = PerformHttpRequest(http, request, body);
  if (!reply.usable()) return std::nullopt;

  // The stored copy is for support; the text evaluated is the one that just arrived.
  std::filesystem::path stored =
      machine.hostPath(machine.tempFolder() + std::string(kRuleFileName));
  if (!stored.empty()) {
    std::error_code error;
    // A failed write is ignored: the fetched text is still returned.
    writeFileAtomically(stored, body, error);
  }
  return decodeText(body, static_cast<unsigned>(machine.ansiCodePage()));
}

std::optional<std::string> RuleFileCache::get(HttpContext& http, Machine& machine,
                                              const std::string& url) {
  // One fetch at a time: the selection asks about one offer after another anyway.
  std::lock_guard lock(mutex_);
  // Failures are kept too, so each address is requested at most once per cache.
  if (auto known = fetched_.find(url); known != fetched_.end()) return known->second;
  const auto now = clock_.steadyNow();
  // Example: with a budget of 20000 ms and a first fetch that takes 12 s, the next fetch gets 8000
  // ms, and any new address asked for after 20 s gets nullopt.
  if (!deadline_) deadline_ = now + budget_;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - now);
  if (left <= std::chrono::milliseconds::zero()) {
    debugTrace("rule file not fetched, the time for rule files is spent: " + url);
    return std::nullopt;
  }
  std::optional<std::string> text = fetchRuleFile(http, machine, url, left);
  fetched_.emplace(url, text);
  return text;
}

}  // namespace kvr
