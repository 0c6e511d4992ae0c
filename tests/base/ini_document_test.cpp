/*
 * Tests IniDocument, an in-memory INI model. parse splits text into sections of trimmed lines and
 * drops comments, blank lines and anything before the first header. Look-ups match section and key
 * names without regard to case and take the first match. Writes replace a line in place, append it
 * to its section, or add a new section at the end. toText renders each section with CRLF line
 * breaks and a blank line after it. parseIniInteger returns the given fallback for anything that
 * is not a whole decimal or hexadecimal int.
 */
#include "base/ini_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvr {
namespace {

using Lines = std::vector<std::string>;

TEST(IniDocumentParse, FollowsTheLineRules) {
  IniDocument doc;
  doc.parse(
      "dropped=before any section\r\n"
      "; comment\r\n"
      "\t [ Main ] \r\n"
      "Language = Portuguese(PT-BR) \r\n"
      "  ; indented comment\r\n"
      "\r\n"
      "no equals sign here  \r\n"
      "Url=http://x/?a=b=c\r\n"
      "empty=\r\n"
      "=nameless\r\n"
      "[]\n"
      "k=v\r"
      "[Second]\n"
      "  spaced   key  =   v a l  \n");
  // The header "[ Main ] " is trimmed to "Main", and "[]" makes a section with an empty name,
  // which still counts as a section.
  EXPECT_EQ(doc.sectionNames(), (Lines{"Main", "", "Second"}));
  // Stored lines are trimmed and lose the blanks around "="; comment and blank lines are gone, but
  // a line without "=" stays.
  EXPECT_EQ(doc.sectionLines("main"), (Lines{"Language=Portuguese(PT-BR)", "no equals sign here",
                                             "Url=http://x/?a=b=c", "empty=", "=nameless"}));
  EXPECT_EQ(doc.value("MAIN", "language"), "Portuguese(PT-BR)");
  EXPECT_EQ(doc.value("Main", "Url"), "http://x/?a=b=c");  // after the first "="
  EXPECT_EQ(doc.value("Main", "empty"), "");
  EXPECT_EQ(doc.value("Main", "no equals sign here"), std::nullopt);  // never matches a key
  EXPECT_EQ(doc.value("Main", "dropped"), std::nullopt);
  // "k=v\r" ends in a lone CR, which breaks the line like LF does, so "[Second]" starts its own
  // section.
  EXPECT_EQ(doc.value("", "k"), "v");
  // Blanks inside a key or value stay; only the outer ones go.
  EXPECT_EQ(doc.value("second", "spaced   key"), "v a l");
  // keyNames skips the line that has no "=" but keeps the empty name from "=nameless".
  EXPECT_EQ(doc.keyNames("Main"), (Lines{"Language", "Url", "empty", ""}));
}

TEST(IniDocumentParse, EdgeLines) {
  struct Case {
    const char* name;
    std::string text;
    std::string expectedText;
  };
  // Each case pairs input text with what toText makes of it. Text before any header vanishes,
  // while a line such as "[x" inside a section is kept as an ordinary line.
  const Case cases[] = {
      {"empty", "", ""},
      {"only blanks", " \r\n\t\r\n", ""},
      {"no section", "a=1\r\nb=2", ""},
      {"lone bracket is not a section", "[\r\n[a\r\n", ""},
      {"bracket line inside section", "[s]\r\n[x\r\n", "[s]\r\n[x\r\n\r\n"},
      {"empty section", "[s]", "[s]\r\n\r\n"},
      {"nested brackets", "[[s]]\r\nk=v", "[[s]]\r\nk=v\r\n\r\n"},
      {"no final line break", "[s]\r\nk=v", "[s]\r\nk=v\r\n\r\n"},
      {"control characters trimmed", "\x01[s]\x1F\r\n\x02k\x03=\x04v\x05", "[s]\r\nk=v\r\n\r\n"},
      {"semicolon inside value kept", "[s]\r\nk=a;b", "[s]\r\nk=a;b\r\n\r\n"},
      {"repeated section kept in order", "[a]\r\nx=1\r\n[b]\r\n[A]\r\nx=2",
       "[a]\r\nx=1\r\n\r\n[b]\r\n\r\n[A]\r\nx=2\r\n\r\n"},
  };
  for (const Case& c : cases) {
    IniDocument doc;
    doc.parse(c.text);
    EXPECT_EQ(doc.toText(), c.expectedText) << c.name;
  }
}

TEST(IniDocumentLookup, FirstOfARepeatedNameWins) {
  IniDocument doc;
  doc.parse("[a]\nx=1\nX=2\n[b]\n[A]\nx=3\ny=4\n");
  EXPECT_EQ(doc.value("a", "x"), "1");
  EXPECT_EQ(doc.value("a", "y"), std::nullopt);  // the second [A] is not searched
  // deleteKey also matches without case, so "X" removes the first matching line, "x=1".
  EXPECT_TRUE(doc.deleteKey("a", "X"));
  EXPECT_EQ(doc.value("a", "x"), "2");  // the next line of that key shows up
}

TEST(IniDocumentLookup, NamesIgnoreCaseBeyondAscii) {
  IniDocument doc;
  // The look-up below spells both names with different bytes than the file, so it only matches if
  // case folding reaches past ASCII.
  doc.parse("[\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80]\n\xC3\xA9t\xC3\xA9=summer\n");
  EXPECT_EQ(doc.value("\xD0\x9F\xD0\xA0\xD0\x98\xD0\x9C\xD0\x95\xD0\xA0", "\xC3\x89T\xC3\x89"),
            "summer");
}

TEST(IniDocumentWrite, ReplacesInPlaceOrAppendsAndCreatesSectionsAtTheEnd) {
  IniDocument doc;
  doc.parse("[a]\nx=1\ny=2\n[b]\nz=3\n");
  // "X" replaces the line "x=1" where it stands, and the written line takes the caller's spelling
  // "X", as toText shows.
  doc.setValue("A", "X", "10");
  doc.setValue("a", "w", "4");
  // An unknown section is created after all existing ones.
  doc.setValue("c", "k", "v");
  EXPECT_EQ(doc.toText(), "[a]\r\nX=10\r\ny=2\r\nw=4\r\n\r\n[b]\r\nz=3\r\n\r\n[c]\r\nk=v\r\n\r\n");
  // Adding "B" when "b" exists adds nothing; "d" is new and goes last.
  doc.addSection("B");
  doc.addSection("d");
  EXPECT_EQ(doc.sectionNames(), (Lines{"a", "b", "c", "d"}));
}

TEST(IniDocumentWrite, EraseSectionThenWriteLandsInTheRightSection) {
  IniDocument doc;
  doc.parse("[first]\na=1\n[second]\nb=2\n[third]\nc=3\n");
  doc.setValue("third", "c", "30");  // look-ups of "third" before the erase
  // eraseSection matches the name without case.
  EXPECT_TRUE(doc.eraseSection("FIRST"));
  // Both writes must still reach their own sections after the erase.
  doc.setValue("third", "d", "4");
  doc.setValue("second", "e", "5");
  EXPECT_EQ(doc.toText(), "[second]\r\nb=2\r\ne=5\r\n\r\n[third]\r\nc=30\r\nd=4\r\n\r\n");
  // Once the section is gone, erasing it again reports false.
  EXPECT_FALSE(doc.eraseSection("first"));
}

TEST(IniDocumentWrite, EraseSectionRemovesEveryRepeat) {
  IniDocument doc;
  doc.parse("[a]\nx=1\n[b]\ny=2\n[A]\nx=3\n");
  // Both "[a]" and the later "[A]" go in one call.
  EXPECT_TRUE(doc.eraseSection("a"));
  EXPECT_EQ(doc.sectionNames(), (Lines{"b"}));
  EXPECT_EQ(doc.value("b", "y"), "2");
}

TEST(IniDocumentWrite, LineBreaksInWrittenTextCannotInjectKeys) {
  IniDocument doc;
  doc.setValue("Main", "Language", "English\r\n[Evil]\r\nInjected=1");
  doc.setValue("Main", "Key\nInjected2", "v");
  doc.setValue("Sec\rtion", "k", "v");
  IniDocument reloaded;
  reloaded.parse(doc.toText());
  // Each CR or LF becomes one space, so "\r\n" leaves two spaces, and the section name "Sec\rtion"
  // turns into "Sec tion".
  EXPECT_EQ(reloaded.sectionNames(), (std::vector<std::string>{"Main", "Sec tion"}));
  EXPECT_EQ(reloaded.value("Main", "Language"), "English  [Evil]  Injected=1");
  EXPECT_EQ(reloaded.value("Main", "Key Injected2"), "v");
  EXPECT_FALSE(reloaded.valueExists("Main", "Injected"));
  EXPECT_FALSE(reloaded.sectionExists("Evil"));
}

TEST(IniDocumentWrite, ValuesWithBlanksAndEqualsSurviveASaveAndLoad) {
  IniDocument doc;
  // A value holding "=" or ";" is kept whole; only the first "=" splits the line, and ";" starts a
  // comment only at the front of a line.
  doc.setValue("s", "url", "http://h/?a=b");
  doc.setValue("s", "list", "a; b;\"c;d\"");
  IniDocument reloaded;
  // The round trip goes through the encoded file bytes, not just the text form.
  reloaded.parseBytes(doc.toFileBytes());
  EXPECT_EQ(reloaded.value("s", "url"), "http://h/?a=b");
  EXPECT_EQ(reloaded.value("s", "list"), "a; b;\"c;d\"");
}

TEST(IniDocumentParse, LongFilesLoadAndAnswerQuickly) {
  // With per-line rescans this would take minutes; with the hash indexes it is instant.
  std::string text = "[big]\n";
  for (int i = 0; i < 200000; ++i)
    text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  IniDocument doc;
  doc.parse(text);
  // Stepping by 997 samples 201 keys spread over the section, looked up in upper case.
  for (int i = 0; i < 200000; i += 997) {
    ASSERT_EQ(doc.value("BIG", "KEY" + std::to_string(i)), std::to_string(i));
  }
  // Every key already exists, so each write replaces its line, and the count stays 200000.
  for (int i = 0; i < 200000; ++i) doc.setValue("big", "key" + std::to_string(i), "x");
  EXPECT_EQ(doc.sectionLines("big").size(), 200000u);
}

TEST(ParseIniInteger, AcceptsDecimalAndHexOnly) {
  struct Case {
    const char* text;
    int expected;
  };
  // "$" marks hex like "0x". Hex values up to 32 bits are taken as a bit pattern, so "$FFFFFFFF"
  // gives -1, while decimal "2147483648" overflows and falls back to -99. Outer blanks are
  // allowed; inner blanks and other notations are not.
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"-42", -42},
      {"+7", 7},
      {"007", 7},
      {"0x1F", 31},
      {"0X1f", 31},
      {"$ff", 255},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"0x80000000", -2147483647 - 1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", -99},
      {"0x100000000", -99},
      {"", -99},
      {"-", -99},
      {"$", -99},
      {"0x", -99},
      {"1.5", -99},
      {"12abc", -99},
      {" 12 ", 12},
      {"1 2", -99},
      {"true", -99},
      {"1e3", -99},
      {"0b101", -99},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseIniInteger(c.text, -99), c.expected) << "\"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace kvr
