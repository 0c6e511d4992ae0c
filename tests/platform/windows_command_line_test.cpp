/*
 * Checks splitWindowsCommandLine against the Windows splitting rules, and checks that text from
 * joinWindowsCommandLine splits back to the same list. The program name only groups by quotes and
 * keeps every backslash. Later arguments turn 2n backslashes before a quote into n backslashes
 * plus a quote toggle, while an odd count escapes the quote.
 */
#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

using Args = std::vector<std::string>;

struct SplitCase {
  const char* line;
  Args expected;
};

TEST(WindowsCommandLine, SplitsByTheWindowsRules) {
  // Worked case: a\\\"b has three backslashes before a quote; the pair gives one backslash and the
  // last one escapes the quote, giving a\"b.
  const SplitCase cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"prog", {"prog"}},
      {"  prog  a   b  ", {"prog", "a", "b"}},
      {"prog a\tb", {"prog", "a", "b"}},
      // The program name: quotes group, backslashes stay.
      {R"("C:\Program Files\x.exe" /silent)", {R"(C:\Program Files\x.exe)", "/silent"}},
      {R"(C:\"Program Files"\x.exe a)", {R"(C:\Program Files\x.exe)", "a"}},
      {R"(C:\dir\ a)", {R"(C:\dir\)", "a"}},
      // Quoted arguments and quoted parts inside an argument.
      {R"(p "a b" c)", {"p", "a b", "c"}},
      {R"(p /DIR="C:\Program Files\K" /X)", {"p", R"(/DIR=C:\Program Files\K)", "/X"}},
      {R"(p "")", {"p", ""}},
      {R"(p "" "")", {"p", "", ""}},
      {R"(p "unterminated arg)", {"p", "unterminated arg"}},
      // Backslashes: literal unless before a quote.
      {R"(p a\\b)", {"p", R"(a\\b)"}},
      {R"(p a\"b)", {"p", R"(a"b)"}},
      {R"(p a\\"b c")", {"p", R"(a\b c)"}},
      {R"(p a\\\"b)", {"p", R"(a\"b)"}},
      {R"(p "C:\dir\\" next)", {"p", R"(C:\dir\)", "next"}},
      {R"(p "C:\dir\" next)", {"p", R"(C:\dir" next)"}},
      // "" inside a quoted part is a literal quote and the part goes on.
      {R"(p "a""b")", {"p", R"(a"b)"}},
      {R"(p "a"" b" c)", {"p", R"(a" b)", "c"}},
      {R"(p a"b"c)", {"p", "abc"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(splitWindowsCommandLine(c.line), c.expected) << c.line;
  }
}

TEST(WindowsCommandLine, QuotingRoundTrips) {
  const Args arguments = {
      "plain",       "",         "with space", R"(C:\dir\)",        R"(C:\dir with space\)",
      R"(say "hi")", R"(a\\"b)", "tab\there",  R"(\\server\share)", R"(trailing\\)"};
  Args line = {R"(C:\Program Files\p.exe)"};
  line.insert(line.end(), arguments.begin(), arguments.end());
  const std::string joined = joinWindowsCommandLine(line);
  // Joining and then splitting must give back every element, including the empty argument, the tab
  // and the trailing backslashes.
  EXPECT_EQ(splitWindowsCommandLine(joined), line) << joined;

  EXPECT_EQ(quoteWindowsArgument("simple"), "simple");
  // The space forces quotes, and the trailing backslash is doubled so that the closing quote is
  // not escaped.
  EXPECT_EQ(quoteWindowsArgument(R"(C:\a b\)"), R"("C:\a b\\")");
}

}  // namespace
}  // namespace kvr
