// Reading language files: parsing rules, encodings, reloads, and the literal placeholders.
#include "i18n/language.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "i18n/compose_text.h"

namespace kvr {
namespace {

constexpr std::string_view kSample =
    "; comment line\r\n"
    "orphan=before any section\r\n"
    "[KVR_M]\r\n"
    "M_Empty=\r\n"
    "M_Eq=a=b=c\r\n"
    "  M_Spaced  =   spaced value   \r\n"
    "m_lower=lower\r\n"
    "M_Dup=first\r\n"
    "M_Dup=second\r\n"
    "no equals line\r\n"
    ";M_Commented=x\r\n"
    "\r\n"
    "[  KVR_frmTest  ]\r\n"
    "lbl.Caption=Label\r\n";

TEST(TLanguageTest, MessageLookups) {
  TLanguage language("KVR");
  language.LoadFromStream(encodeUtf16LeFile(kSample));
  struct Case {
    std::string_view key;
    std::string_view expected;
  };
  const Case cases[] = {
      {"M_Empty", ""},                // present but empty: empty, not the default
      {"M_Eq", "a=b=c"},              // split at the first "=" only
      {"m_spaced", "spaced value"},   // names and values trimmed, case ignored
      {"M_LOWER", "lower"},           //
      {"M_Dup", "first"},             // the first line of a key wins
      {"M_Absent", "default"},        //
      {"no equals line", "default"},  // a line without "=" never matches
      {"orphan", "default"},          // lines before the first section are dropped
      {";M_Commented", "default"},    //
      {"M_Commented", "default"},     //
      {"lbl.Caption", "default"},     // other sections are not messages
  };
  for (const Case& c : cases) {
    EXPECT_EQ(language.GetMessage(c.key, "default"), c.expected) << c.key;
  }
}

TEST(TLanguageTest, TextLookups) {
  TLanguage language("KVR");
  language.LoadFromStream(encodeUtf16LeFile(kSample));
  EXPECT_EQ(language.GetText("kvr_frmtest", "LBL.CAPTION", "d"), "Label");
  EXPECT_EQ(language.GetText("KVR_M", "M_Eq", "d"), "a=b=c");
  EXPECT_EQ(language.GetText("KVR_M", "M_Empty", "d"), "");
  EXPECT_EQ(language.GetText("Missing", "lbl.Caption", "d"), "d");
  EXPECT_EQ(language.GetText("KVR_frmTest", "missing", "d"), "d");
  EXPECT_EQ(language.FormSection("frmTest"), "KVR_frmTest");
}

TEST(TLanguageTest, EncodingIsTakenFromTheMark) {
  const std::string text = "[KVR_M]\r\nM_Hello=Привет\r\n";
  const std::u16string utf16 = utf8ToUtf16(text);
  std::string utf16Be = "\xFE\xFF";
  for (char16_t unit : utf16) {
    utf16Be += static_cast<char>(unit >> 8);
    utf16Be += static_cast<char>(unit & 0xFF);
  }
  struct Case {
    const char* what;
    std::string bytes;
    unsigned codePage;
  };
  const Case cases[] = {
      {"UTF-16 LE", encodeUtf16LeFile(text), 1252},
      {"UTF-16 BE", utf16Be, 1252},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + text, 1252},
      // No mark: the system's ANSI code page (here Cyrillic 1251: "Привет").
      {"ANSI 1251", "[KVR_M]\r\nM_Hello=\xCF\xF0\xE8\xE2\xE5\xF2\r\n", 1251},
  };
  for (const Case& c : cases) {
    TLanguage language("KVR", c.codePage);
    language.LoadFromStream(c.bytes);
    EXPECT_EQ(language.GetMessage("M_Hello", "?"), "Привет") << c.what;
  }
}

TEST(TLanguageTest, LoadingReplacesEverything) {
  TLanguage language("KVR");
  EXPECT_TRUE(language.Empty());
  EXPECT_EQ(language.GetMessage("M_Eq", "empty"), "empty");
  language.LoadFromStream(encodeUtf16LeFile(kSample));
  language.LoadFromStream(encodeUtf16LeFile("[Other]\r\nM_Eq=x\r\n"));
  EXPECT_EQ(language.GetMessage("M_Eq", "gone"), "gone");
  EXPECT_EQ(language.GetText("KVR_frmTest", "lbl.Caption", "gone"), "gone");
  EXPECT_EQ(language.GetText("Other", "M_Eq", "?"), "x");
  // Garbage loads as nothing rather than failing.
  language.LoadFromStream(std::string_view("\xFF\xFE\x41", 3));
  EXPECT_EQ(language.GetText("Other", "M_Eq", "none"), "none");
}

TEST(TLanguageTest, MessagesFollowTheSectionPrefix) {
  TLanguage language("ABC");
  language.LoadFromStream(encodeUtf16LeFile("[KVR_M]\r\nM_X=kvr\r\n[ABC_M]\r\nM_X=abc\r\n"));
  EXPECT_EQ(language.GetMessage("M_X", ""), "abc");
}

TEST(ComposeTextTest, PlaceholdersAreReplacedLiterally) {
  EXPECT_EQ(composeText("%s Installer", "Kelvra Screen Recorder"),
            "Kelvra Screen Recorder Installer");
  // Never a format string: other conversions and a stray "%" stay as they are.
  EXPECT_EQ(composeText("100% %d %s %s %n", "P"), "100% %d P P %n");
  EXPECT_EQ(composeText("no placeholder", "P"), "no placeholder");

  const std::string english =
      "By clicking %s1, you agree to install %s2 and accept its <a>EULA</a> & <a>Privacy "
      "Policy</a>.";
  EXPECT_EQ(composeLicenseText(english, "Install Now", "Kelvra Screen Recorder"),
            "By clicking \"Install Now\", you agree to install Kelvra Screen Recorder and accept "
            "its <a>EULA</a> & <a>Privacy Policy</a>.");
  // Any case, every occurrence; a product name holding "%s1" is not expanded again.
  EXPECT_EQ(composeLicenseText("%S1 %s1 %S2 %s2", "Go", "%s1"), "\"Go\" \"Go\" %s1 %s1");
}

}  // namespace
}  // namespace kvr
