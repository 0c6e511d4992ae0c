// The detection rule file of an offer: fetched from the offer's rule address and kept as
// "MalwareCfg.ini" in the temporary folder. Only a rule file that arrived whole in this call is
// evaluated: the stored copy is replaced atomically, and a failed fetch never falls back on a
// copy left by an earlier offer or run.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kvr {

class HttpContext;
class Machine;

inline constexpr std::string_view kRuleFileName = "MalwareCfg.ini";
// Largest rule file accepted; a larger reply counts as a failed fetch.
inline constexpr std::size_t kMaxRuleFileBytes = 1024 * 1024;
inline constexpr std::chrono::milliseconds kRuleFileTimeout{15000};

// GETs url (http or https). On a complete reply with a status below 400: replaces the stored
// copy and returns the text (decoded by its byte-order mark, else in the machine's code page).
// nullopt on any failure; the stored copy is then left as it was and not used.
std::optional<std::string> fetchRuleFile(HttpContext& http, Machine& machine,
                                         const std::string& url);

}  // namespace kvr
