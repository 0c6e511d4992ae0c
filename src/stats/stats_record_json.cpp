#include "stats_record_json.h"

#include <cstdio>
#include <utility>

#include "base/text.h"

namespace kvr {
namespace {

// Blanks and control characters separate pairs. NUL is one of them, so a stray NUL cannot cut
// the rest of the record off.
bool isSeparatorBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// The quoted pair at the front of rest (which starts with the quote); rest is advanced past the
// closing quote, or to the end when there is none.
std::string takeQuoted(std::string_view& rest) {
  std::string out;
  std::size_t i = 1;
  while (i < rest.size()) {
    if (rest[i] == '"') {
      if (i + 1 < rest.size() && rest[i + 1] == '"') {
        out += '"';
        i += 2;
        continue;
      }
      ++i;  // the closing quote
      rest.remove_prefix(i);
      return out;
    }
    out += rest[i++];
  }
  rest.remove_prefix(rest.size());
  return out;
}

void skipBlanks(std::string_view& rest) {
  while (!rest.empty() && isSeparatorBlank(rest.front())) rest.remove_prefix(1);
}

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

using Member = std::pair<std::string, std::string>;

void setMember(std::vector<Member>& members, std::string name, std::string value) {
  for (Member& member : members) {
    if (sameName(member.first, name)) {
      member.second = std::move(value);
      return;
    }
  }
  members.emplace_back(std::move(name), std::move(value));
}

}  // namespace

std::vector<std::string> SplitStatsRecord(std::string_view record) {
  std::vector<std::string> pairs;
  std::string_view rest = record;
  skipBlanks(rest);
  while (!rest.empty()) {
    if (rest.front() == '"') {
      pairs.push_back(takeQuoted(rest));
    } else {
      std::size_t end = 0;
      while (end < rest.size() && !isSeparatorBlank(rest[end]) && rest[end] != '&') ++end;
      pairs.emplace_back(rest.substr(0, end));
      rest.remove_prefix(end);
    }
    skipBlanks(rest);
    if (!rest.empty() && rest.front() == '&') {
      // Only an "&" that is the very last character leaves an empty pair behind it.
      if (rest.size() == 1) pairs.emplace_back();
      rest.remove_prefix(1);
      skipBlanks(rest);
    }
  }
  return pairs;
}

std::string QuoteStatsJsonString(std::string_view text) {
  std::string out = "\"";
  for (const char16_t unit : utf8ToUtf16(text)) {
    switch (unit) {
      case u'"':
        out += "\\\"";
        break;
      case u'\\':
        out += "\\\\";
        break;
      case 8:
        out += "\\b";
        break;
      case 9:
        out += "\\t";
        break;
      case 10:
        out += "\\n";
        break;
      case 12:
        out += "\\f";
        break;
      case 13:
        out += "\\r";
        break;
      default:
        if (unit < 32 || unit > 126) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
          out += escape;
        } else {
          out += static_cast<char>(unit);
        }
    }
  }
  out += '"';
  return out;
}

std::string StatsRecordJson(std::string_view token, std::string_view record) {
  std::vector<Member> members;
  members.emplace_back("timestamp", std::string(token));
  // Names are compared as they will be written: malformed UTF-8 already as U+FFFD.
  for (std::string& pair : SplitStatsRecord(utf16ToUtf8(utf8ToUtf16(record)))) {
    const std::size_t equals = pair.find('=');
    if (equals == std::string::npos) {
      setMember(members, std::string(), std::move(pair));
    } else {
      setMember(members, pair.substr(0, equals), pair.substr(equals + 1));
    }
  }
  std::string json = "{";
  for (const Member& member : members) {
    if (json.size() > 1) json += ',';
    json += QuoteStatsJsonString(member.first);
    json += ':';
    json += QuoteStatsJsonString(member.second);
  }
  json += '}';
  return json;
}

}  // namespace kvr
