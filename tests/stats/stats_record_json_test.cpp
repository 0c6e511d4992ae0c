#include "stats/stats_record_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvr {
namespace {

struct JsonCase {
  const char* name;
  std::string token;
  std::string record;
  std::string json;
};

class StatsRecordJsonTest : public testing::TestWithParam<JsonCase> {};

TEST_P(StatsRecordJsonTest, WritesTheRecordExactly) {
  const JsonCase& c = GetParam();
  EXPECT_EQ(StatsRecordJson(c.token, c.record), c.json);
}

INSTANTIATE_TEST_SUITE_P(
    Records, StatsRecordJsonTest,
    testing::Values(
        JsonCase{"Order", "T", "a=1&b=2", R"({"timestamp":"T","a":"1","b":"2"})"},
        JsonCase{"EmptyRecord", "T", "", R"({"timestamp":"T"})"},
        // The record's own timestamp replaces the token in the first place.
        JsonCase{"TimestampReplaced", "T", "timestamp=5&a=1", R"({"timestamp":"5","a":"1"})"},
        // Names match without regard to A-Z case; the first spelling stays.
        JsonCase{"ReplacedInPlace", "T", "A=1&b=2&a=3&TimeStamp=9",
                 R"({"timestamp":"9","A":"3","b":"2"})"},
        // Only the first "=" splits.
        JsonCase{"ValueWithEquals", "T", "u=a=b", R"({"timestamp":"T","u":"a=b"})"},
        // Blanks separate pairs; a pair without "=" has an empty name.
        JsonCase{"BlankSplits", "T", "a=x y", R"({"timestamp":"T","a":"x","":"y"})"},
        JsonCase{"ControlCharsSplit", "T", "a=1\tb=2\r\nc=3",
                 R"({"timestamp":"T","a":"1","b":"2","c":"3"})"},
        // Empty pairs; pairs with an empty name share one member.
        JsonCase{"LeadingAmpersand", "T", "&a=1", R"({"timestamp":"T","":"","a":"1"})"},
        JsonCase{"TrailingAmpersand", "T", "a=1&", R"({"timestamp":"T","a":"1","":""})"},
        JsonCase{"DoubleAmpersand", "T", "a=1&&b=2", R"({"timestamp":"T","a":"1","":"","b":"2"})"},
        JsonCase{"EmptyNamesShareAMember", "T", "x&y", R"({"timestamp":"T","":"y"})"},
        JsonCase{"EmptyNameAndValue", "T", "=", R"({"timestamp":"T","":""})"},
        // A quoted pair keeps its blanks and "&", loses its quotes, and "" stands for ".
        JsonCase{"QuotedPair", "T", R"("a=x y&z"&b=2)", R"({"timestamp":"T","a":"x y&z","b":"2"})"},
        JsonCase{"DoubledQuote", "T", R"("q=say ""hi""")", R"({"timestamp":"T","q":"say \"hi\""})"},
        JsonCase{"QuoteInsideValue", "T", R"(q=a"b)", R"({"timestamp":"T","q":"a\"b"})"},
        JsonCase{"BackslashAndSlash", "T", R"(p=C:\a/b)", R"({"timestamp":"T","p":"C:\\a/b"})"},
        JsonCase{"LatinSmallEAcute", "T", "n=\xC3\xA9", R"({"timestamp":"T","n":"\u00e9"})"},
        // U+1F600 is written as its two UTF-16 units.
        JsonCase{"OutsideBasicPlane", "T", "e=\xF0\x9F\x98\x80",
                 R"({"timestamp":"T","e":"\ud83d\ude00"})"},
        JsonCase{"Del", "T", "d=a\x7F", R"({"timestamp":"T","d":"a\u007f"})"},
        // The token is outside data: every control character is escaped.
        JsonCase{"ControlCharsInToken", std::string("\b\t\n\f\r\x01\x1F\0", 8), "",
                 R"({"timestamp":"\b\t\n\f\r\u0001\u001f\u0000"})"},
        // Malformed UTF-8 is U+FFFD, in names too, so two such names are one member.
        JsonCase{"MalformedUtf8", "T", "m=\xFF&\xFE=1&\xFF=2",
                 R"({"timestamp":"T","m":"\ufffd","\ufffd":"2"})"}),
    [](const testing::TestParamInfo<JsonCase>& info) { return std::string(info.param.name); });

struct SplitCase {
  const char* name;
  std::string record;
  std::vector<std::string> pairs;
};

class StatsRecordSplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(StatsRecordSplitTest, SplitsIntoPairs) {
  EXPECT_EQ(SplitStatsRecord(GetParam().record), GetParam().pairs);
}

INSTANTIATE_TEST_SUITE_P(
    Records, StatsRecordSplitTest,
    testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"OnlyBlanks", " \t ", {}},
                    SplitCase{"LeadingBlanksSkipped", "  a=1", {"a=1"}},
                    SplitCase{"BlanksAroundAmpersand", "a=1 & b=2", {"a=1", "b=2"}},
                    SplitCase{"AmpersandBeforeBlanksAtEnd", "a=1& ", {"a=1"}},
                    SplitCase{"BlankBeforeFinalAmpersand", "a=1 &", {"a=1", ""}},
                    SplitCase{"OnlyAmpersand", "&", {"", ""}},
                    SplitCase{"NulSeparates", std::string("a=1\0b=2", 7), {"a=1", "b=2"}},
                    SplitCase{"EmptyQuotes", R"(""&a)", {"", "a"}},
                    SplitCase{"TextRightAfterQuotes", R"("a b"c)", {"a b", "c"}},
                    SplitCase{"UnclosedQuote", R"(a&"b c)", {"a", "b c"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(StatsRecordJson, StaysWithinPrintableAscii) {
  std::string everyByte;
  for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
  const std::string json = StatsRecordJson(everyByte, "v=" + everyByte);
  for (const char c : json) {
    EXPECT_GE(static_cast<unsigned char>(c), 32);
    EXPECT_LE(static_cast<unsigned char>(c), 126);
  }
}

}  // namespace
}  // namespace kvr
