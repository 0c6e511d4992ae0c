/*
 * Exercises the text helpers: conversions between UTF-8, UTF-16 and UTF-32, decoding file bytes by
 * byte-order mark or code page, writing UTF-16LE files, line splitting, case mapping, trimming and
 * literal replacement. Malformed input is expected to become U+FFFD rather than fail, and most
 * tests run tables of cases so a failure names its input.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace kvr {
namespace {

using namespace std::string_literals;

TEST(Utf, RoundTripsEveryPlane) {
  const std::string text = "A\xC3\xA9\xD0\x96\xE4\xB8\xAD\xF0\x9F\x98\x80";  // A é Ж 中 😀
  const std::u16string units = utf8ToUtf16(text);
  EXPECT_EQ(units, u"A\u00E9\u0416\u4E2D\U0001F600");
  EXPECT_EQ(utf16ToUtf8(units), text);
  EXPECT_EQ(utf16Length(text), 6u);  // the emoji takes two units
  EXPECT_EQ(utf32ToUtf8(utf8ToUtf32(text)), text);
}

TEST(Utf, MalformedInputBecomesReplacementCharacter) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // U+FFFD encoded in UTF-8, the replacement each malformed sequence below must produce.
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"a\xFF"
       "b",
       "a" + fffd + "b"},  // invalid byte
      {"\xC3", fffd},      // cut off at the end
      {"\xC3"
       "A",
       fffd + "A"},                // missing continuation
      {"\xC0\xAF", fffd + fffd},   // overlong form
      {"\xED\xA0\x80", fffd},      // encoded surrogate
      {"\xF4\x90\x80\x80", fffd},  // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    // The text goes through UTF-16 and back, so each case shows what the UTF-8 decoder replaced;
    // the overlong form yields two marks, one per byte.
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(c.input)), c.expected) << c.input;
  }
  // Lone surrogates in UTF-16.
  EXPECT_EQ(utf16ToUtf8(u"x\xD800y"), "x" + fffd + "y");
  // A low surrogate alone, with nothing before it to pair with, also becomes a single replacement.
  EXPECT_EQ(utf16ToUtf8(std::u16string(1, u'\xDC00')), fffd);
}

TEST(DecodeText, ByteOrderMarksAndCodePages) {
  struct Case {
    const char* name;
    std::string bytes;
    unsigned codePage;
    std::string expected;
  };
  // A byte-order mark wins over the code page passed in, as the UTF-8 case with 1251 shows, and
  // the mark itself is dropped from the output.
  const Case cases[] = {
      {"utf8 mark", "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9", 1251, "\xC3\xA9t\xC3\xA9"},
      {"utf16le mark", "\xFF\xFE\xE9\x00\x16\x04"s, 1252, "\xC3\xA9\xD0\x96"},
      {"utf16be mark", "\xFE\xFF\x00\xE9\x04\x16"s, 1252, "\xC3\xA9\xD0\x96"},
      {"cp1252", "caf\xE9 \x80", 1252, "caf\xC3\xA9 \xE2\x82\xAC"},
      {"cp1251", "\xC6\xE8\xE2", 1251, "\xD0\x96\xD0\xB8\xD0\xB2"},
      {"cp936", "\xD6\xD0", 936, "\xE4\xB8\xAD"},
      {"cp1252 undefined byte", "a\x81z", 1252, "a\xEF\xBF\xBDz"},
      {"cp936 cut off lead byte", "a\xD6", 936, "a\xEF\xBF\xBD"},
      {"unknown code page falls back to 1252", "\xE9", 12345, "\xC3\xA9"},
      {"utf16le odd length",
       std::string("\xFF\xFE"
                   "A\0B",
                   5),
       1252, "A\xEF\xBF\xBD"},
      {"no mark, plain ascii", "[a]\r\nb=c", 1252, "[a]\r\nb=c"},
      {"empty", "", 1252, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeText(c.bytes, c.codePage), c.expected) << c.name;
  }
}

TEST(EncodeUtf16LeFile, WritesMarkAndCrLfForEveryLineBreak) {
  EXPECT_EQ(encodeUtf16LeFile("a\nb\r\nc\rd"),
            "\xFF\xFE"
            "a\0\r\0\n\0b\0\r\0\n\0c\0\r\0\n\0d\0"s);
  // Even empty text gets the two-byte mark.
  EXPECT_EQ(encodeUtf16LeFile(""), "\xFF\xFE");
  // A code point above U+FFFF is written as a surrogate pair, each unit low byte first.
  EXPECT_EQ(encodeUtf16LeFile("\xF0\x9F\x98\x80"), "\xFF\xFE\x3D\xD8\x00\xDE"s);
  // decodeText without a code page still reads the mark, and the bare line break comes back as
  // CRLF.
  EXPECT_EQ(decodeText(encodeUtf16LeFile("\xD0\x96\n")), "\xD0\x96\r\n");
}

TEST(SplitLines, BreaksAtCrLfCrAndLf) {
  EXPECT_EQ(splitLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  // A trailing break ends the last line without adding an empty one after it, so two breaks give
  // one empty line.
  EXPECT_EQ(splitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(splitLines("").empty());
}

TEST(CaseMapping, CoversLettersBeyondAscii) {
  EXPECT_EQ(toUpper("abc\xC3\xA9\xD0\xB6"), "ABC\xC3\x89\xD0\x96");  // é ж
  EXPECT_EQ(toLower("ABC\xC3\x89\xD0\x96"), "abc\xC3\xA9\xD0\xb6");
  EXPECT_TRUE(equalsIgnoreCase("Language", "LANGUAGE"));
  EXPECT_TRUE(equalsIgnoreCase("\xD0\x96\xD0\xB8\xD0\xB2", "\xD0\xB6\xD0\x98\xD0\x92"));  // Жив
  EXPECT_FALSE(equalsIgnoreCase("Main", "Mains"));
  // '[' and '{' differ only in bit 0x20, so this fails any comparison that folds case by clearing
  // that bit on every byte.
  EXPECT_FALSE(equalsIgnoreCase("[", "{"));  // not a blind bit flip
}

TEST(TrimControl, TrimsCodePointsUpToBlankOnly) {
  EXPECT_EQ(trimControl("\t\x01 a b \r\n\x1F"), "a b");
  // NBSP is U+00A0, above the blank U+0020, so only the plain spaces around it go.
  EXPECT_EQ(trimControl(" \xC2\xA0x\xC2\xA0 "), "\xC2\xA0x\xC2\xA0");  // NBSP is kept
  EXPECT_EQ(trimControl(std::string("\0x\0", 3)), "x");
  EXPECT_EQ(trimControl("   "), "");
}

TEST(ReplaceAll, IsLiteral) {
  // Replacements are not searched again, so the inserted %s stays as written.
  EXPECT_EQ(replaceAll("Install %s now, %s!", "%s", "Kelvra %d %s"),
            "Install Kelvra %d %s now, Kelvra %d %s!");
  EXPECT_EQ(replaceAll("%s1 and %s2", "%s1", "A"), "A and %s2");
  // Matches are taken left to right without overlap: "aa" at the start becomes "b" and the last
  // "a" is kept.
  EXPECT_EQ(replaceAll("aaa", "aa", "b"), "ba");
  // An empty pattern leaves the text as it is instead of matching everywhere.
  EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
}

}  // namespace
}  // namespace kvr
