/*
 * Tests the path helpers behind the destination field. appendProductFolder adds the product folder
 * unless the last component already has that name, ignoring case. driveOfPath returns only a
 * letter-and-colon prefix, and trimPathParts and withTrailingBackslash tidy the blanks around
 * components and the final separator. The filter tests check that acceptTypedPathChar rejects each
 * listed punctuation mark while other characters pass. They also check that filterTypedPath keeps
 * text only up to its first rejected character.
 */
#include <gtest/gtest.h>

#include "install/path_filter.h"
#include "install/path_text.h"

namespace kvr {
namespace {

TEST(PathText, ProductFolderIsAppendedUnlessItIsTheLastComponent) {
  const std::pair<std::string, std::string> cases[] = {
      {"D:\\Games", "D:\\Games\\Kelvra Screen Recorder\\"},
      {"D:\\Games\\", "D:\\Games\\Kelvra Screen Recorder\\"},
      {"D:\\", "D:\\Kelvra Screen Recorder\\"},
      {"D:", "D:\\Kelvra Screen Recorder\\"},
      {"D:\\Games\\Kelvra Screen Recorder", "D:\\Games\\Kelvra Screen Recorder"},
      {"D:\\Games\\kelvra SCREEN recorder\\", "D:\\Games\\kelvra SCREEN recorder\\"},
      {"D:\\Kelvra Screen Recorder\\x", "D:\\Kelvra Screen Recorder\\x\\Kelvra Screen Recorder\\"},
      {"D:\\Games\\Kelvra Screen Recorder 2",
       "D:\\Games\\Kelvra Screen Recorder 2\\Kelvra Screen Recorder\\"},
  };
  // The last two cases show that the name must be the final component and must match whole, not as
  // a prefix.
  for (const auto& [path, expected] : cases) EXPECT_EQ(appendProductFolder(path), expected) << path;
}

TEST(PathText, DrivesAndParts) {
  EXPECT_EQ(driveOfPath("c:\\x"), "c:");
  EXPECT_EQ(driveOfPath("D:Games"), "D:");
  EXPECT_EQ(driveOfPath("\\\\server\\share"), "");
  EXPECT_EQ(driveOfPath("Games"), "");
  EXPECT_EQ(driveOfPath("1:\\"), "");
  EXPECT_EQ(trimPathParts(" D:\\ My Games \\x \\"), "D:\\My Games\\x\\");
  EXPECT_EQ(withTrailingBackslash("C:\\a"), "C:\\a\\");
  EXPECT_EQ(withTrailingBackslash("C:\\a\\"), "C:\\a\\");
}

TEST(PathFilter, KeyPressesDropTheFilteredCharactersOnly) {
  // The U literal ends in a terminating zero, which is skipped so that only the listed characters
  // are checked.
  for (char32_t c : U"\"*./;<>?|") {
    if (c == 0) continue;
    EXPECT_FALSE(acceptTypedPathChar(c)) << static_cast<int>(c);
  }
  // Backspace (8), carriage return (13) and delete (127) pass the key filter along with letters,
  // separators and non-ASCII characters.
  for (char32_t c : {U'a', U'\\', U':', U' ', U'-', U'(', U'\u00E9', U'\u4E2D', char32_t{8},
                     char32_t{13}, char32_t{127}}) {
    EXPECT_TRUE(acceptTypedPathChar(c)) << static_cast<int>(c);
  }
}

// A full stop also cuts, so "D:\\my.apps" keeps only "D:\\my", while non-ASCII letters are kept.
TEST(PathFilter, TypedOrPastedTextIsCutAtTheFirstFilteredCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"D:\\Games", "D:\\Games"},
      {"D:\\Games;C:\\x", "D:\\Games"},
      {"D:\\my.apps", "D:\\my"},
      {"D:\\a\"b", "D:\\a"},
      {"D:/x", "D:"},
      {"D:\\Spiele\\Über", "D:\\Spiele\\Über"},
      {"", ""},
  };
  for (const auto& [typed, kept] : cases) EXPECT_EQ(filterTypedPath(typed), kept) << typed;
}

}  // namespace
}  // namespace kvr
