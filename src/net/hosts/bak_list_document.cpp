/*
 * Turns a fetched backup-host list into checked JSON text and picks hosts out of the parsed
 * document. DecodeBakListBytes unpacks gzip when the first two bytes are the gzip magic, decodes
 * the bytes to text, unscrambles text that does not start with "{", and keeps the result only when
 * parseJsonBounded accepts it. SelectBackupHosts takes a parsed document with a service key and a
 * country and gathers hosts through appendHosts, which filters each item with IsPlainHostName.
 * MatchUselan and ApplyCountryAlias read country rules from a separate syscfg object.
 */
#include "net/hosts/bak_list_document.h"

#include <zlib.h>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/json_depth.h"
#include "base/text.h"

namespace kvr {
namespace {

constexpr std::string_view kScrambleKey = "q4rnt0bsw1jle5cxo8fyu7";
// Cap on the hosts one SelectBackupHosts call returns, counted across the country list and the
// default list together.
constexpr std::size_t kMaxBackupHosts = 32;

// XOR is its own inverse, so this one function both scrambles and unscrambles; byte i is paired
// with key byte i % kScrambleKey.size(), so the key repeats.
std::string xorWithKey(std::string_view bytes) {
  std::string out(bytes);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char>(out[i] ^ kScrambleKey[i % kScrambleKey.size()]);
  }
  return out;
}

// Upper-case hex of each byte, high nibble first, for the log: bytes 0x1F 0x8B give "1F8B".
std::string toHex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

// Adds the trimmed string items of list that pass IsPlainHostName, skipping non-strings and
// ignoring a non-array list. It stops once hosts holds kMaxBackupHosts, counting entries appended
// by earlier calls.
void appendHosts(const nlohmann::json& list, std::vector<std::string>& hosts) {
  if (!list.is_array()) return;
  for (const auto& item : list) {
    if (hosts.size() >= kMaxBackupHosts) return;
    if (!item.is_string()) continue;
    std::string host = trimControl(item.get<std::string>());
    if (IsPlainHostName(host)) hosts.push_back(std::move(host));
  }
}

}  // namespace

std::string EncodeScrambled(std::string_view text) {
  return EncodeBase64(xorWithKey(text));
}

std::string DecodeScrambled(std::string_view text) {
  const auto bytes = DecodeBase64(text);
  // Invalid Base64 gives empty text, which DecodeBakListBytes then rejects as not JSON.
  if (!bytes) return {};
  // Read as UTF-8; whatever is not becomes U+FFFD.
  return utf16ToUtf8(utf8ToUtf16(xorWithKey(*bytes)));
}

std::optional<nlohmann::json> parseJsonBounded(std::string_view text) {
  // Size and nesting depth are checked on the raw text first, so oversized or deeply nested input
  // never reaches the parser.
  if (text.size() > kMaxBakListBytes || !jsonNestingWithin(text, kMaxJsonDepth)) {
    return std::nullopt;
  }
  // With exceptions off, bad JSON yields a discarded value rather than a throw.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<std::string> GunzipLimited(std::string_view bytes, std::size_t maxOutput,
                                         std::string& error) {
  z_stream stream{};
  // 16 + MAX_WBITS makes zlib expect a gzip header and trailer rather than a raw zlib stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    error = "inflateInit2 failed";
    return std::nullopt;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(buffer, sizeof buffer - stream.avail_out);
    // Checked after each 16 KiB chunk, so out may pass maxOutput by less than one buffer before it
    // is dropped; exactly maxOutput bytes is allowed.
    if (out.size() > maxOutput) {
      inflateEnd(&stream);
      error = "unpacked data too large";
      return std::nullopt;
    }
    // All input is used up while output space is left, so inflate is waiting for data that will
    // never come; this ends the loop at once with a truncation status.
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      status = Z_BUF_ERROR;  // the input ended before the stream did
    }
  }
  // Reached on every path after a successful inflateInit2 except the too-large return, which calls
  // it itself, so zlib's state is always freed.
  inflateEnd(&stream);
  if (status != Z_STREAM_END) {
    error = stream.msg ? stream.msg : "truncated or corrupt gzip data";
    return std::nullopt;
  }
  return out;
}

std::string DecodeBakListBytes(std::string_view bytes, unsigned ansiCodePage,
                               const NetLogHook& log) {
  netLog(log, "GetBakListFileContent bin content:" + toHex(bytes));
  std::string text;
  // 0x1F 0x8B opens every gzip stream; anything else is decoded as text directly.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
      static_cast<unsigned char>(bytes[1]) == 0x8B) {
    std::string error;
    // On failure text stays empty, so the function logs and returns empty.
    if (auto unpacked = GunzipLimited(bytes, kMaxBakListBytes, error)) {
      text = decodeText(*unpacked, ansiCodePage);
      netLog(log, "GetBakListFileContent get list file uncompress text:" + text);
    } else {
      netLog(log, "GetBakListFileContent Decompress list file error. " + error);
    }
  } else {
    text = decodeText(bytes, ansiCodePage);
    netLog(log, "GetBakListFileContent get list file text:" + text);
  }
  // A byte-order mark (dropped by decodeText) or blanks before the "{" do not make a plain
  // document a scrambled one.
  text = trimControl(text);
  // Plain JSON starts with "{" and is kept as it is; Base64 text does not, so it is unscrambled
  // and then trimmed again.
  if (!text.empty() && text.front() != '{') text = trimControl(DecodeScrambled(text));
  // The parsed value is thrown away; only its validity matters, and the text itself is returned.
  if (!text.empty() && parseJsonBounded(text)) {
    netLog(log, "GetBakListFileContent get list file ret:" + text);
    return text;
  }
  netLog(log, "GetBakListFileContent get list file invalid ret:" + text);
  return {};
}

// The order of the uselan list decides, not the order of countries: with uselan ["DE","FR"] and
// countries {"FR","DE"} the result is "DE", returned trimmed and in the list's own case.
std::string MatchUselan(const nlohmann::json& syscfg, const std::vector<std::string>& countries) {
  if (!syscfg.is_object()) return {};
  const auto list = syscfg.find("uselan");
  if (list == syscfg.end() || !list->is_array()) return {};
  for (const auto& item : *list) {
    if (!item.is_string()) continue;
    std::string code = trimControl(item.get<std::string>());
    if (code.empty()) continue;
    for (const std::string& country : countries) {
      if (equalsIgnoreCase(code, trimControl(country))) return code;
    }
  }
  return {};
}

// Example: country "gb" with alias {"GB": "uk"} matches the upper-case key first and returns "UK".
// An empty or non-string alias value is ignored, and without a match the input comes back
// untrimmed.
std::string ApplyCountryAlias(const nlohmann::json& syscfg, const std::string& country) {
  if (!syscfg.is_object()) return country;
  const auto alias = syscfg.find("alias");
  if (alias == syscfg.end() || !alias->is_object()) return country;
  const std::string trimmed = trimControl(country);
  for (const std::string& name : {toUpper(trimmed), toLower(trimmed)}) {
    const auto entry = alias->find(name);
    if (entry != alias->end() && entry->is_string() && !entry->get<std::string>().empty()) {
      return toUpper(entry->get<std::string>());
    }
  }
  return country;
}

// The service object is document[key], or document["update"] when key is empty and type is 1; an
// empty key with any other type, or a missing or non-object service, gives no hosts.
std::vector<std::string> SelectBackupHosts(const nlohmann::json& document, int type,
                                           const std::string& key, const std::string& country) {
  std::vector<std::string> hosts;
  if (!document.is_object()) return hosts;
  std::string serviceName = key;
  if (serviceName.empty()) {
    if (type != 1) return hosts;
    serviceName = "update";
  }
  const auto service = document.find(serviceName);
  if (service == document.end() || !service->is_object()) return hosts;
  // An empty country skips straight to the default list; otherwise the country's hosts stand
  // before the defaults.
  if (!country.empty()) {
    if (const auto list = service->find(country); list != service->end()) {
      appendHosts(*list, hosts);
    }
  }
  if (const auto list = service->find("default"); list != service->end()) {
    appendHosts(*list, hosts);
  }
  return hosts;
}

// Examples: "example.com:8080" and "[::1]:443" pass; "a:b:c" fails because its port "b:c" is not
// digits, and "[]" fails because close must be at least 2.
bool IsPlainHostName(std::string_view host) {
  if (host.empty() || host.size() > 260) return false;
  std::string_view name = host;
  std::string_view port;
  if (name.front() == '[') {
    const std::size_t close = name.find(']');
    if (close == std::string_view::npos || close < 2) return false;
    // Inside the brackets only hex digits, ':' and '.' are allowed.
    for (const char c : name.substr(1, close - 1)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    const std::string_view rest = name.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
      if (port.empty()) return false;
    }
  } else {
    // The first ':' splits off the port, so an unbracketed IPv6 address such as "::1" fails, here
    // on its empty name part.
    if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
      port = name.substr(colon + 1);
      name = name.substr(0, colon);
      if (port.empty()) return false;
    }
    // A leading '.' or '-' is refused, while '_' is accepted anywhere.
    if (name.empty() || name.front() == '.' || name.front() == '-') return false;
    for (const char c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') {
        return false;
      }
    }
  }
  // A port, when present, must be one to five ASCII digits.
  if (port.size() > 5) return false;
  for (const char c : port) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace kvr
