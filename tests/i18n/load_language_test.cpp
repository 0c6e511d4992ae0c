// Loading one of the embedded languages by name.
#include <gtest/gtest.h>

#include "i18n/embedded_languages.h"
#include "i18n/language.h"

namespace kvr {
namespace {

TEST(LoadLanguageTest, NameIsMatchedWithoutRegardToCase) {
  for (const char* name : {"Portuguese_BR", "portuguese_br", "PORTUGUESE_BR"}) {
    TLanguage language("KVR");
    ASSERT_TRUE(LoadLanguage(language, name)) << name;
    TLanguage reference("KVR");
    reference.LoadFromStream(embeddedLanguageFile("Portuguese_BR").value());
    EXPECT_EQ(language.GetMessage("M_Next", "?"), reference.GetMessage("M_Next", "!")) << name;
  }
  EXPECT_NE(embeddedLanguageFile("portuguese_br"), embeddedLanguageFile("English"));
}

TEST(LoadLanguageTest, AFailedLoadKeepsThePreviousLanguage) {
  const char* const refused[] = {
      "Catalan",            // a language of the ID table without a file
      "",                   //
      "Portuguese(PT-BR)",  // the product's spelling is not a file name
      "English.ini",        //
      "English ",           //
      "../English",         //
      "Main",               // names of other things the program carries
      "LIBEAY32",           //
      "KVR_M",              //
  };
  TLanguage language("KVR");
  ASSERT_TRUE(LoadLanguage(language, "English"));
  for (const char* name : refused) {
    EXPECT_FALSE(LoadLanguage(language, name)) << name;
    EXPECT_EQ(embeddedLanguageFile(name), std::nullopt) << name;
    EXPECT_EQ(language.GetMessage("M_Next", "?"), "Next") << name;
  }
}

}  // namespace
}  // namespace kvr
