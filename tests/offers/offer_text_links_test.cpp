#include "offers/offer_text_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvr {
namespace {

TEST(OfferTextLinks, UrlsOfEveryFormEndOnEveryInput) {
  struct Case {
    std::string text;
    std::vector<std::string> urls;
  } cases[] = {
      {"plain text", {}},
      {"I accept <a href=https://a.example/eula>EULA</a> and <a href=https://a.example/p>P</a>",
       {"https://a.example/eula", "https://a.example/p"}},
      // Upper case: found as well, and each item only once.
      {"<A HREF=http://u1>x</A> <a HREF=http://u2>y</a>", {"http://u1", "http://u2"}},
      // Quotes stay part of the URL.
      {"<a href=\"http://q\">q</a>", {"\"http://q\""}},
      // An item without its ">" ends the list; what came before stays.
      {"<a href=http://ok>ok</a> then <a href=http://never-closed", {"http://ok"}},
      {"<A HREF=", {}},
      {"<a href=>empty</a>", {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(offerTextLinkUrls(c.text), c.urls) << c.text;
  }
}

TEST(OfferTextLinks, LinkedTextFillsEmptySlotsAndStripsTheirHrefs) {
  OfferLinkedText check;
  takeOfferLinkedText(check,
                      "Yes, <a href=U1>one</a>, <a href=U2>two</a> and <a href=U3>three</a>");
  EXPECT_EQ(check.link1, "U1");
  EXPECT_EQ(check.link2, "U2");
  // A third link is ignored and keeps its href.
  EXPECT_EQ(check.text, "Yes, <a>one</a>, <a>two</a> and <a href=U3>three</a>");

  // A later item fills only what is still empty; upper-case markup is stripped as well.
  OfferLinkedText legal;
  takeOfferLinkedText(legal, "<A HREF=L1>EULA</A>");
  takeOfferLinkedText(legal, "<a href=X>EULA</a> <a href=L2>Privacy</a>");
  EXPECT_EQ(legal.link1, "L1");
  EXPECT_EQ(legal.link2, "L2");
  EXPECT_EQ(legal.text, "<a href=X>EULA</a> <a>Privacy</a>");
  OfferLinkedText upper;
  takeOfferLinkedText(upper, "<A HREF=L1>EULA</A>");
  EXPECT_EQ(upper.text, "<A>EULA</A>");
}

TEST(OfferTextLinks, OnlyWebLinksAreOpenable) {
  struct Case {
    std::string link;
    std::optional<std::string> opened;
  } cases[] = {
      {"https://example.com/eula", "https://example.com/eula"},
      {"\"HTTP://example.com/p\"", "HTTP://example.com/p"},
      {"'http://example.com'", "http://example.com"},
      {"", std::nullopt},
      {"http://", std::nullopt},
      {"file:///C:/Windows/System32/calc.exe", std::nullopt},
      {"C:\\Windows\\notepad.exe", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"ftp://example.com", std::nullopt},
      {"http://a\nb", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(openableOfferLink(c.link), c.opened) << c.link;
  }
}

}  // namespace
}  // namespace kvr
