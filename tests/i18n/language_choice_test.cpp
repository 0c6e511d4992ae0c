// Choosing the start language: UI language IDs, the remembered language in Main.ini, saving it.
#include "i18n/language_choice.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/safe_ini_file.h"
#include "base/text.h"
#include "i18n/embedded_languages.h"
#include "i18n/language.h"
#include "i18n/language_names.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

// Ids whose language has no table entry, plus 0 and 0xFFFF, map to "English". The Srpski ids map
// to their name even though no file exists for it.
TEST(LanguageChoiceTest, LanguageFromId) {
  struct Case {
    std::uint16_t id;
    std::string_view name;
  };
  const Case cases[] = {
      {1033, "English"},
      {2057, "English"},
      {3081, "English"},  // every English sub-language
      {1046, "Portuguese_BR"},
      {2070, "Portuguese_PT"},  //
      {1049, "Russian"},
      {16385, "Arabic"},
      {20490, "Spanish"},
      {6156, "French"},
      {4100, "ChineseTrad"},
      {2052, "ChineseSimp"},
      {2077, "Swedish"},
      {6170, "Serbian_latin"},
      {7194, "Serbian_cyrillic"},
      {1027, "Catalan"},
      {2074, "Srpski"},
      {3098, "Srpski"},  // no files for these
      {1044, "Norwegian"},
      {2068, "English"},  // Nynorsk is not in the table
      {2067, "English"},
      {1086, "English"},  // Flemish and Malay users
      {0, "English"},
      {0xFFFF, "English"},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageFromId(c.id), c.name) << c.id;
}

// The sources are tried in order: user UI language, system UI language, NLS default locale string,
// then system locale. 0, 1024 and 2048 are skipped. The locale string must be at most 8
// hexadecimal digits, and only its low 16 bits count: "00020804" gives 0x0804 = 2052, while
// "00010000" gives 0 and falls through.
TEST(LanguageChoiceTest, UiLanguageFallsBackPastNeutralIds) {
  struct Case {
    MachineLanguageIds ids;
    std::uint16_t expected;
  };
  const Case cases[] = {
      {{1049, 1041, "00000407", 0x409}, 1049},
      {{1024, 1041, std::nullopt, 0x409}, 1041},  // user default -> system UI language
      {{0, 2048, "00000407", 0x409}, 1031},       // -> NLS default locale
      {{5120, 0, "0000040c", 0x409}, 1036},
      {{0, 0, "00020804", 0x409}, 2052},     // sort bits above the language are dropped
      {{0, 0, std::nullopt, 0x0411}, 1041},  // -> system locale
      {{0, 0, "00010000", 0x0410}, 1040},    // low 16 bits 0
      {{0, 0, "0x409", 0x0410}, 1040},       // not hexadecimal
      {{0, 0, "", 0x0410}, 1040},
      {{0, 0, "-409", 0x0410}, 1040},
      {{0, 0, "100000409", 0x0410}, 1040},  // too long
      {{0, 0, std::nullopt, 0x00020C04}, 3076},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uiLanguageIdFrom(c.ids), c.expected)
        << c.ids.userUiLanguage << " " << c.ids.nlsDefaultLocale.value_or("(none)");
  }
}

// A remembered name, in either spelling and any case, overrides the id when it names a language
// with a file. A one-character value, counted in characters rather than bytes, is ignored. A name
// with no file, or one that is no language, gives "English", not the UI language.
TEST(LanguageChoiceTest, RememberedLanguageOverridesTheUiLanguage) {
  struct Case {
    std::uint16_t id;
    std::optional<std::string> remembered;
    std::string_view expected;
  };
  const Case cases[] = {
      {1049, "Portuguese(PT-BR)", "Portuguese_BR"},
      {1049, "portuguese_br", "Portuguese_BR"},  // internal spelling in any case
      {1049, "SERBIAN(LATIN)", "Serbian_latin"},
      {1049, "German", "German"},
      {1049, std::nullopt, "Russian"},
      {1049, "", "Russian"},
      {1049, "X", "Russian"},         // one character is ignored
      {1049, "\xD0\x96", "Russian"},  // one character even though two bytes
      {1049, "Catalan", "English"},   // no file
      {1049, "Main", "English"},      // not a language
      {1046, std::nullopt, "Portuguese_BR"},
      {2070, std::nullopt, "Portuguese_PT"},
      {1027, std::nullopt, "English"},
      {2074, std::nullopt, "English"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseLanguageName(c.id, c.remembered), c.expected)
        << c.id << " " << c.remembered.value_or("(none)");
  }
  // The box lists Portuguese (Brazil) at 23 and Portuguese (Portugal) at 22. Languages without a
  // file have no index.
  EXPECT_EQ(languageBoxIndex(chooseLanguageName(1046, std::nullopt)), 23u);
  EXPECT_EQ(languageBoxIndex(chooseLanguageName(2070, std::nullopt)), 22u);
  EXPECT_EQ(languageBoxIndex("portuguese_br"), 23u);
  EXPECT_EQ(languageBoxIndex("Catalan"), std::nullopt);
}

// Names pass through both conversions case-insensitively, and an unknown name comes back
// unchanged. Every installer language survives the round trip.
TEST(LanguageChoiceTest, SpellingsConvertBothWays) {
  EXPECT_EQ(ProductSpelling("portuguese_br"), "Portuguese(PT-BR)");
  EXPECT_EQ(ProductSpelling("Serbian_cyrillic"), "Serbian(Cyrillic)");
  EXPECT_EQ(ProductSpelling("German"), "German");
  EXPECT_EQ(InternalSpelling("portuguese(pt-pt)"), "Portuguese_PT");
  EXPECT_EQ(InternalSpelling("Serbian(Latin)"), "Serbian_latin");
  EXPECT_EQ(InternalSpelling("Klingon"), "Klingon");
  for (std::string_view name : kLanguageNames) {
    EXPECT_EQ(InternalSpelling(ProductSpelling(name)), name);
  }
}

// Each language is found at an index whose entry carries that internal name. Entry 0 is compared
// as UTF-32 code points, so the check does not depend on how UTF-8 bytes are grouped.
TEST(LanguageChoiceTest, LanguageBoxListsEveryLanguageOnce) {
  for (std::string_view name : kLanguageNames) {
    const auto index = languageBoxIndex(name);
    ASSERT_TRUE(index.has_value()) << name;
    EXPECT_EQ(kLanguageBox[*index].internalName, name);
  }
  EXPECT_EQ(utf8ToUtf32(kLanguageBox[0].displayName),
            U"\u0627\u0644\u0639\u0640\u0640\u0631\u0628\u064A\u0640\u0629");
  EXPECT_EQ(kLanguageBox[23].displayName, "Português(Brasil)");
}

// TearDown clears the write-fault hook, so a failure injected by one test cannot reach the next.
// Main.ini sits in a subfolder that does not exist beforehand.
class MainIniTest : public ::testing::Test {
 protected:
  void TearDown() override { setAtomicWriteFaultForTesting({}); }

  test::TempDir dir_;
  std::filesystem::path mainIni_ = dir_ / "Kelvra Screen Recorder" / "Main.ini";
};

// Reading a missing file gives no value and creates nothing. 1031 alone then leads to German.
TEST_F(MainIniTest, MissingFileIsNotCreatedByReading) {
  EXPECT_EQ(readRememberedLanguage(mainIni_), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(mainIni_));
  TLanguage language("KVR");
  EXPECT_EQ(ChooseStartLanguage(language, 1031, readRememberedLanguage(mainIni_)), "German");
}

// Spaces around the key and the value are trimmed on read. Saving keeps the other sections' keys.
TEST_F(MainIniTest, RememberedValueWinsAndSavesInTheProductSpelling) {
  test::writeFileBytes(mainIni_, encodeUtf16LeFile("[Install]\nDesktopIcon=0\n[Main]\n"
                                                   "Language = Portuguese(PT-BR) \n"));
  TLanguage language("KVR");
  const std::string name = ChooseStartLanguage(language, 1049, readRememberedLanguage(mainIni_));
  EXPECT_EQ(name, "Portuguese_BR");
  EXPECT_EQ(languageBoxIndex(name), 23u);
  TLanguage reference("KVR");
  ASSERT_TRUE(LoadLanguage(reference, "Portuguese_BR"));
  // The defaults "?" and "!" differ, so the match proves that both languages hold M_Next.
  EXPECT_EQ(language.GetMessage("M_Next", "?"), reference.GetMessage("M_Next", "!"));

  ASSERT_TRUE(SaveLanguage(mainIni_, name));
  EXPECT_EQ(name, "Portuguese_BR");  // the caller's internal name is untouched
  const TSafeIniFile ini(mainIni_);
  EXPECT_EQ(ini.ReadString("Main", "Language", ""), "Portuguese(PT-BR)");
  EXPECT_EQ(ini.ReadString("Install", "DesktopIcon", ""), "0");
}

// The first save creates the folder and the file. Each value is written in the product spelling
// and reads back to the same internal name, including names given in lower case.
TEST_F(MainIniTest, SaveCreatesTheFileAndEveryLanguageRoundTrips) {
  for (std::string_view saved : kLanguageNames) {
    ASSERT_TRUE(SaveLanguage(mainIni_, saved)) << saved;
    EXPECT_EQ(readRememberedLanguage(mainIni_), ProductSpelling(saved));
    EXPECT_EQ(chooseLanguageName(1049, readRememberedLanguage(mainIni_)), saved);
  }
  ASSERT_TRUE(SaveLanguage(mainIni_, "serbian_cyrillic"));
  EXPECT_EQ(readRememberedLanguage(mainIni_), "Serbian(Cyrillic)");
  ASSERT_TRUE(SaveLanguage(mainIni_, "german"));
  EXPECT_EQ(readRememberedLanguage(mainIni_), "German");
}

// The hook fails the step just before the rename with io_error. The save reports false, and the
// bytes on disk are exactly the earlier file's.
TEST_F(MainIniTest, FailedSaveReportsAndKeepsTheFile) {
  ASSERT_TRUE(SaveLanguage(mainIni_, "German"));
  const std::string before = test::readFileBytes(mainIni_);
  setAtomicWriteFaultForTesting([](AtomicWriteStep step, const std::filesystem::path&) {
    return step == AtomicWriteStep::kBeforeRename ? std::make_error_code(std::errc::io_error)
                                                  : std::error_code();
  });
  EXPECT_FALSE(SaveLanguage(mainIni_, "French"));
  EXPECT_EQ(test::readFileBytes(mainIni_), before);
}

}  // namespace
}  // namespace kvr
