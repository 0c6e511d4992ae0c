/*
 * Tests for decoding the backup-host-list document and reading hosts from it. Raw bytes may arrive
 * plain, gzipped, scrambled as base64, or in combinations of these, and DecodeBakListBytes turns
 * all of them into one JSON text. Further tests cover a size-limited gunzip, host choice by type,
 * key and country, country matching through uselan and alias, and host-name checks. Each decode
 * also reports a log line, and the tests read the last one.
 */
#include "net/hosts/bak_list_document.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_bytes.h"

namespace kvr {
namespace {

using test::gzip;

// Selecting "update" for DE gives the DE list first and then the default list, so three hosts come
// back, one of them with a port.
const std::string kDocument =
    R"({"syscfg":{"uselan":["US","DE"]},"update":{"DE":["de1.example","de2.example:8080"],)"
    R"("default":["any.example"]},"stats":{"default":["stats-bak.example"]}})";

// Returns an empty list when the bounded parser rejects the text; otherwise it asks for type 0
// under the "update" key.
std::vector<std::string> updateHostsFor(const std::string& text, const std::string& country) {
  const auto json = parseJsonBounded(text);
  if (!json) return {};
  return SelectBackupHosts(*json, 0, "update", country);
}

TEST(BakListDocument, ScrambleRuleIsFixed) {
  // '{' ^ 'q' = 0x0A, '}' ^ '4' = 0x49.
  EXPECT_EQ(EncodeScrambled("{}"), "Ckk=");
  EXPECT_EQ(DecodeScrambled("Ckk="), "{}");
  // A round trip of the full document shows the scramble loses no bytes.
  EXPECT_EQ(DecodeScrambled(EncodeScrambled(kDocument)), kDocument);
  // Input that is not base64 decodes to the empty string rather than to partial bytes.
  EXPECT_EQ(DecodeScrambled("not base64!"), "");
}

TEST(BakListDocument, EveryTransportFormGivesTheSameHosts) {
  const std::vector<std::string> expected = {"de1.example", "de2.example:8080", "any.example"};
  const struct {
    const char* name;
    std::string bytes;
  } forms[] = {
      {"plain", kDocument},
      {"gzip", gzip(kDocument)},
      {"scrambled", EncodeScrambled(kDocument)},
      {"scrambled with line break", EncodeScrambled(kDocument) + "\r\n"},
      {"gzip of scrambled", gzip(EncodeScrambled(kDocument))},
      // A byte-order mark or blanks before a plain document do not make it a scrambled one.
      {"plain after UTF-8 mark", "\xEF\xBB\xBF" + kDocument},
      {"plain after blanks", " \r\n\t" + kDocument},
      {"gzip of marked plain", gzip("\xEF\xBB\xBF\n" + kDocument)},
  };
  for (const auto& form : forms) {
    std::vector<std::string> log;
    const std::string text =
        DecodeBakListBytes(form.bytes, 1252, [&log](const std::string& l) { log.push_back(l); });
    EXPECT_EQ(updateHostsFor(text, "DE"), expected) << form.name;
    ASSERT_FALSE(log.empty());
    // On success the log line repeats the decoded text, so it must match what was returned.
    EXPECT_EQ(log.back(), "GetBakListFileContent get list file ret:" + text) << form.name;
  }
}

TEST(BakListDocument, BrokenDocumentsGiveNothing) {
  const std::string packed = gzip(kDocument);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated gzip", packed.substr(0, packed.size() / 2)},
      {"gzip magic only", "\x1F\x8B"},
      {"not JSON", "{update"},
      {"scrambled garbage", EncodeScrambled("not json")},
      {"deep nesting", std::string(10000, '[')},
      {"empty", ""},
  };
  // Every broken form, including ten thousand open brackets, must return the empty string and log
  // the "invalid" prefix.
  for (const auto& c : cases) {
    std::vector<std::string> log;
    EXPECT_EQ(DecodeBakListBytes(c.bytes, 1252, [&log](const std::string& l) { log.push_back(l); }),
              "")
        << c.name;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("GetBakListFileContent get list file invalid ret:", 0), 0u)
        << c.name;
  }
}

TEST(BakListDocument, UnpackingIsBounded) {
  std::string error;
  // 4096 unpacked bytes exceed the 1024 limit, so the result is empty and error is filled; 3 bytes
  // fit.
  EXPECT_FALSE(GunzipLimited(gzip(std::string(4096, 'a')), 1024, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(GunzipLimited(gzip("abc"), 1024, error).value_or(""), "abc");
}

TEST(BakListDocument, HostSelection) {
  const auto doc = nlohmann::json::parse(
      R"({"update":{"DE":["de.example"],"default":["d.example"," ","bad/host",7,"x.example"]},)"
      R"("stats":{"FR":["fr.example"]},"empty":{},"notobject":[]})");
  const struct {
    int type;
    std::string key;
    std::string country;
    std::vector<std::string> hosts;
  } cases[] = {
      {0, "update", "DE", {"de.example", "d.example", "x.example"}},
      {0, "update", "", {"d.example", "x.example"}},
      {0, "update", "IT", {"d.example", "x.example"}},  // no list for the country: default
      {0, "stats", "DE", {}},                           // neither the country nor default
      {0, "stats", "FR", {"fr.example"}},
      {1, "", "DE", {"de.example", "d.example", "x.example"}},  // type 1: the update hosts
      {0, "", "DE", {}},
      {0, "missing", "DE", {}},
      {0, "empty", "DE", {}},
      {0, "notobject", "DE", {}},
  };
  // Non-string, blank and slash-containing entries are dropped from the lists, and an unknown
  // country falls back to default alone; type 1 ignores the key and reads update.
  for (const auto& c : cases) {
    EXPECT_EQ(SelectBackupHosts(doc, c.type, c.key, c.country), c.hosts)
        << c.type << " " << c.key << " " << c.country;
  }
}

TEST(BakListDocument, CountryFromUselanAndAlias) {
  const auto syscfg =
      nlohmann::json::parse(R"({"uselan":[" ", 5, "us", " DE "],"alias":{"AT":"de","ch":"fr"}})");
  // Entries are trimmed and compared without case; the match comes back in uselan's own case, so
  // "US" yields "us".
  EXPECT_EQ(MatchUselan(syscfg, {"DE", "DE", "DE"}), "DE");
  EXPECT_EQ(MatchUselan(syscfg, {"FR", "GB", "US"}), "us");  // list order decides
  EXPECT_EQ(MatchUselan(syscfg, {"FR", "FR", "FR"}), "");
  EXPECT_EQ(MatchUselan(nlohmann::json::object(), {"DE"}), "");
  // Alias keys are looked up in lower case and the value is returned in upper case, so "at" gives
  // "DE"; a country with no alias comes back unchanged.
  EXPECT_EQ(ApplyCountryAlias(syscfg, "at"), "DE");
  EXPECT_EQ(ApplyCountryAlias(syscfg, "CH"), "FR");  // found under the lower-case name
  EXPECT_EQ(ApplyCountryAlias(syscfg, "IT"), "IT");
}

TEST(BakListDocument, PlainHostNames) {
  // A port must be all digits, IPv6 must sit in brackets, and paths, spaces, user parts, queries
  // or a leading hyphen are refused.
  for (const char* good : {"a.example", "a-b.example:8080", "127.0.0.2", "[::1]", "[::1]:81"}) {
    EXPECT_TRUE(IsPlainHostName(good)) << good;
  }
  for (const char* bad : {"", "a.example/x", "a b", "a.example:", "a.example:99999x", "-a", "[::1",
                          "user@a.example", "a.example?x"}) {
    EXPECT_FALSE(IsPlainHostName(bad)) << bad;
  }
}

}  // namespace
}  // namespace kvr
