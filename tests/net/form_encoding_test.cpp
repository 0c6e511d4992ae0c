#include "net/http/form_encoding.h"

#include <gtest/gtest.h>

#include "net/hosts/antiban.h"
#include "net/http/http_request.h"
#include "net/http/system_proxy.h"
#include "net/http/url_host.h"

namespace kvr {
namespace {

TEST(FormEncoding, ValuesByCharacterClass) {
  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"a b&c", "a+b%26c"},
      {"\xC3\xA9", "%C3%A9"},  // é
      {"*-._", "*-._"},
      {"?", "%3F"},
      {"AZaz09", "AZaz09"},
      {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},  // a character beyond U+FFFF
      {"x=1&y#;", "x%3D1%26y%23%3B"},
      {"", ""},
      // A lone surrogate has no UTF-8 form: its reference "&#55296;" is encoded in full, so the
      // field is not split at a raw "&".
      {"a\xED\xA0\x80"
       "b",
       "a%26%2355296%3Bb"},
      {"\xFF", "%FF"},  // not UTF-8 at all: the byte as it is
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeFormValue(c.text), c.encoded) << c.text;
}

TEST(FormEncoding, FieldsAreJoinedWithAmpersands) {
  const struct {
    std::vector<std::string> lines;
    std::string encoded;
  } cases[] = {
      {{"a=1", "b=x y"}, "a=1&b=x+y"},
      {{"k=v"}, "k=v"},
      {{"a=b=c"}, "a=b%3Dc"},  // split at the first "=" only
      {{"plain text"}, "plain+text"},
      {{"=x", "y="}, "=x&y="},
      {{"a=1", "", "b=2"}, "a=1&&b=2"},
      {{"", "a=1"}, "a=1"},  // the empty first line is trimmed away
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeFormFields(c.lines), c.encoded);
}

TEST(ReplyCheck, DefaultPostTest) {
  EXPECT_FALSE(IsSuccessReply("<HTML><body>success</body></HTML>"));
  EXPECT_FALSE(IsSuccessReply("<?xml version=\"1.0\"?><r>true</r>"));
  EXPECT_TRUE(IsSuccessReply("{\"result\":TRUE}"));
  EXPECT_TRUE(IsSuccessReply("Success"));
  EXPECT_FALSE(IsSuccessReply("{\"result\":false}"));
  EXPECT_FALSE(IsSuccessReply(""));
}

TEST(UrlHost, HostOfUrl) {
  const struct {
    std::string url;
    std::string host;
  } cases[] = {
      {"https://Update.Kelvra.com/dl/x.upt", "update.kelvra.com"},
      {"http://user:pw@host.example:8080/p?q=1", "host.example"},
      {"http://127.0.0.2:81", "127.0.0.2"},
      {"http://[::1]:80/x", "[::1]"},
      {"host.example/path", "host.example"},
      {"http:///path", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetUrlHost(c.url), c.host) << c.url;
}

TEST(UrlHost, ReplacesOnlyTheAuthoritysHost) {
  const struct {
    std::string url;
    std::string host;
    std::string result;
  } cases[] = {
      {"https://a.example/x?next=a.example", "b.example", "https://b.example/x?next=a.example"},
      {"http://a.example:8080/x", "b.example", "http://b.example:8080/x"},
      {"http://a.example:8080/x", "127.0.0.2:9000", "http://127.0.0.2:9000/x"},
      // Another letter case in the URL still gets the backup host.
      {"http://A.Example/x", "b.example", "http://b.example/x"},
      {"http://u@a.example/x", "b.example", "http://u@b.example/x"},
      {"http:///x", "b.example", "http:///x"},
  };
  for (const auto& c : cases) EXPECT_EQ(replaceUrlHost(c.url, c.host), c.result) << c.url;
}

TEST(SystemProxy, ProxyListParsing) {
  const struct {
    std::string list;
    bool ok;
    std::string host;
    std::string port;
  } cases[] = {
      {"Http=p1:8080;Https=p1:8443", true, "p1", "8080"},
      {"Https=p1:8443;Http=p2:8080", true, "p2", "8080"},
      // The protocol name is matched with its case: this list is split at its first colon.
      {"http=p1:8080;https=p1:8443", true, "http=p1", "8080;https=p1:8443"},
      {"p1:3128", true, "p1", "3128"},
      {"Http=p1", false, "", "0"},
      {"", false, "", "0"},
  };
  for (const auto& c : cases) {
    SystemProxy proxy;
    EXPECT_EQ(ParseProxyList(c.list, "Http", proxy), c.ok) << c.list;
    EXPECT_EQ(proxy.host, c.host) << c.list;
    EXPECT_EQ(proxy.port, c.port) << c.list;
  }
}

TEST(AcceptLanguage, LanguageAndCountryOfTheLocale) {
  EXPECT_EQ(AcceptLanguageOf("en-US"), "en-US");
  EXPECT_EQ(AcceptLanguageOf("sr-Latn-RS"), "sr-RS");
  EXPECT_EQ(AcceptLanguageOf("de"), "de");
  EXPECT_EQ(AcceptLanguageOf(""), "");
}

}  // namespace
}  // namespace kvr
