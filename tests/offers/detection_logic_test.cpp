// The plain logic of the detection rules: versions, lists and match expressions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "offers/match_expression.h"
#include "offers/offer_list.h"
#include "offers/version_compare.h"

namespace kvr {
namespace {

TEST(OfferVersionCompare, Table) {
  struct Case {
    const char* a;
    const char* b;
    int parts;
    int expected;
  } cases[] = {
      {"4.2.0.10", "4.2", -1, 0},
      {"4.2.0.10", "4.3", -1, -1},
      {"5", "4.9.9", -1, 1},
      {"4.x", "4.0", -1, 0},
      {"3.0", "2.9", 1, 1},
      {"3.0", "3.0.5", 1, 0},
      {"3.0", "3.0.5", 2, 0},
      {"3.0", "3.0.5", 3, -1},
      {"2.0.1", "2.0.1", 1, 0},
      {"2.1", "2.0.1", 1, 0},
      {"2.1", "2.0.1", 2, 1},
      {"9.9", "1.0", 0, 0},
      {"1.0", "", -1, -1},
      {"", "1", -1, -1},
      {" 4 . 10 ", "4.9", -1, 1},
      {"4..2", "4.2", -1, 0},
      {"1", "1.0.0.0.0.1", 1000000, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareOfferVersions(c.a, c.b, c.parts), c.expected)
        << c.a << " vs " << c.b << " parts " << c.parts;
  }
}

TEST(OfferList, SplitsAndTestsMembership) {
  EXPECT_EQ(splitOfferList(" a;;b ;\r\n  c\n'd;e';\"f\""),
            (std::vector<std::string>{"a", "b ", "c", "d;e", "f"}));
  EXPECT_TRUE(splitOfferList("  ;  ; ").empty());
  EXPECT_TRUE(isListed("2052;1028", "1028"));
  EXPECT_TRUE(isListed("Windows;OFFERA", "offera"));
  EXPECT_FALSE(isListed("2052;1028", "205"));
  EXPECT_FALSE(isListed("", ""));
}

TEST(MatchExpression, EvaluatesLeftToRight) {
  struct Case {
    const char* value;
    const char* expression;
    bool expected;
  } cases[] = {
      {"Example Pro 2.1", "'example'&not 'free'", true},
      {"Example Free", "'example'&not 'free'", false},
      {"x", "'x'|'y'&'z'", false},  // (true or false) and false
      {"abc", "('a'&('b'|'q'))&'c'", true},
      {"abcdef", "('abc'|'xyz')&not 'ghi'", true},
      {"ABC", "'b' and 'C'", true},
      {"abc", "'x' OR 'c'", true},
      {"abc", "''", false},  // an empty search text never matches
      {"abc", "true", true},
      {"abc", "not false and 1", true},
      {"abc", "0", false},
      {"abc", "'a'&false|true", true},
      {"a&b", "'a&b'", true},  // operators inside a search text are text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchExpression(c.value, c.expression), c.expected)
        << c.value << " against " << c.expression;
  }
}

TEST(MatchExpression, MalformedExpressionsEndWithoutAResult) {
  const char* cases[] = {
      "true(",      // a bracket glued to a word (looped forever before)
      "not(true)",  // the same
      "'a''b'",     // one token that is not a truth value
      "'a'and'b'",  // "and" without blanks
      "'a' 'b'",    // two operands in a row
      "'a' &",      // operator without an operand
      "not",        // "not" without an operand
      "('a'",       // unclosed bracket
      "'a')",       // stray closing bracket
      "()",         // empty group
      "'unterminated",
      "maybe",
      "",
  };
  for (const char* expression : cases) {
    EXPECT_EQ(matchExpression("abc", expression), std::nullopt) << expression;
  }
  // Deep nesting is evaluated without recursion; too long an expression is refused.
  std::string deep = std::string(20000, '(') + "'a'" + std::string(20000, ')');
  EXPECT_EQ(matchExpression("a", deep), true);
  EXPECT_EQ(matchExpression("a", std::string(kMaxMatchExpressionLength + 1, ' ') + "true"),
            std::nullopt);
}

}  // namespace
}  // namespace kvr
