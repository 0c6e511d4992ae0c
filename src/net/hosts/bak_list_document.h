// The backup-host list document: its transport forms (gzip, plain, scrambled), the scramble rule
// of the cache file, and the choice of hosts for a service and a country.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "net/http/net_log.h"

namespace kvr {

// Upper bounds for outside data: the document as fetched, unpacked or decoded.
inline constexpr std::size_t kMaxBakListBytes = 1024 * 1024;
inline constexpr int kMaxJsonDepth = 32;

// UTF-8 bytes XOR-ed with the 22-byte key, then Base64.
std::string EncodeScrambled(std::string_view text);
// The reverse; empty when the text is not Base64.
std::string DecodeScrambled(std::string_view text);

// Parses JSON text of bounded size and nesting; nullopt when it is not JSON.
std::optional<nlohmann::json> parseJsonBounded(std::string_view text);

// Turns the fetched bytes into document text: gzip is unpacked, the text is read by its
// byte-order mark or in the ANSI code page, blanks and a byte-order mark before the first
// character are skipped, and a text that does not begin with "{" is unscrambled. Returns the
// text when it is JSON, else empty. Logs its steps through log.
std::string DecodeBakListBytes(std::string_view bytes, unsigned ansiCodePage,
                               const NetLogHook& log);

// Unpacks a gzip stream of at most maxOutput bytes; nullopt (error says why) otherwise.
std::optional<std::string> GunzipLimited(std::string_view bytes, std::size_t maxOutput,
                                         std::string& error);

// The country that a "uselan" list of syscfg picks for the given locale countries (the first
// list item equal to one of them, ignoring case); empty when none or no list.
std::string MatchUselan(const nlohmann::json& syscfg, const std::vector<std::string>& countries);

// The country after the "alias" map of syscfg (looked up upper-case, then lower-case).
std::string ApplyCountryAlias(const nlohmann::json& syscfg, const std::string& country);

// The hosts of a document for one service key and a country: the country's list, then the
// "default" list. An empty key with type 1 means "update". Items that are not plain host names
// (with an optional port) are skipped.
std::vector<std::string> SelectBackupHosts(const nlohmann::json& document, int type,
                                           const std::string& key, const std::string& country);

// True for a host name, an IPv4 address or a bracketed IPv6 address, with an optional ":port".
bool IsPlainHostName(std::string_view host);

}  // namespace kvr
