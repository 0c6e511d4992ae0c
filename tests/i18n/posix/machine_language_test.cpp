// The UI language of an emulated machine: its settings, its registry, and the start language.
#include <gtest/gtest.h>

#include "base/text.h"
#include "i18n/language.h"
#include "i18n/language_choice.h"
#include "platform/posix/machine_posix.h"
#include "platform/registry_store.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

class MachineLanguageTest : public ::testing::Test {
 protected:
  std::unique_ptr<PosixMachine> openMachine(const std::string& locale) {
    // The given lines become the body of the [Locale] section, and each call overwrites the
    // machine.ini left by the previous one.
    test::writeFileBytes(prefix_.path() / "machine.ini", "[Locale]\n" + locale);
    return PosixMachine::open(prefix_.path());
  }

  void setNlsLocale(Machine& machine, std::string_view valueName, std::string_view text) {
    RegistryStore& registry = machine.registry();
    RegistryKey key;
    ASSERT_EQ(registry.openKey(RegistryHive::LocalMachine,
                               "SYSTEM\\CurrentControlSet\\Control\\Nls\\Locale",
                               RegistryView::Bits64, kKeyAllAccess, true, key),
              kErrorSuccess);
    // In this void helper, an ASSERT failure returns only from the helper, and the calling test
    // keeps running.
    ASSERT_EQ(registry.setValue(key, valueName, kRegSz, registryStringData(text)), kErrorSuccess);
  }

  test::TempDir prefix_;
  test::TempDir profile_;
};

TEST_F(MachineLanguageTest, NeutralUserLanguageFallsBackToTheSystemUiLanguage) {
  // 0x0400 counts as neutral, so the system value 0x0411, which is 1041, is used, and that ID
  // leads to the Japanese file.
  auto machine = openMachine("UserUILanguage=0x0400\nSystemUILanguage=0x0411\n");
  EXPECT_EQ(GetUILanguageId(*machine), 1041);
  TLanguage language("KVR");
  EXPECT_EQ(ChooseStartLanguage(language, *machine, profile_ / "Main.ini"), "Japanese");
  TLanguage japanese("KVR");
  ASSERT_TRUE(LoadLanguage(japanese, "Japanese"));
  EXPECT_EQ(language.GetMessage("M_Next", "?"), japanese.GetMessage("M_Next", "!"));
}

TEST_F(MachineLanguageTest, NeutralUiLanguagesFallBackToTheRegistryThenTheSystemLocale) {
  // Both UI values are neutral, so the answer comes from the NLS Locale default value when one is
  // set, and otherwise from SystemLocale 0x0410, which is 1040.
  const std::string neutral = "UserUILanguage=0\nSystemUILanguage=0x0800\nSystemLocale=0x0410\n";
  {
    auto machine = openMachine(neutral);
    EXPECT_EQ(GetUILanguageId(*machine), 1040);  // no NLS value yet: the system locale
    setNlsLocale(*machine, "", "00000407");
    // The hex text "00000407" is read as 1031.
    EXPECT_EQ(GetUILanguageId(*machine), 1031);
  }
  TLanguage language("KVR");
  // This reopens the same prefix, and German is chosen, so the NLS value set above was kept in the
  // prefix.
  auto machine = openMachine(neutral);
  EXPECT_EQ(ChooseStartLanguage(language, *machine, profile_ / "Main.ini"), "German");
  setNlsLocale(*machine, "", "garbage");
  // Text that cannot be read as a hex ID is ignored, and the system locale is used again.
  EXPECT_EQ(GetUILanguageId(*machine), 1040);
}

TEST_F(MachineLanguageTest, RememberedLanguageWinsOverTheMachine) {
  auto machine = openMachine("UserUILanguage=0x0419\n");
  // The remembered name "Serbian(Latin)" in Main.ini maps to the file name "Serbian_latin", and it
  // outranks the machine's 0x0419.
  test::writeFileBytes(profile_ / "Main.ini",
                       encodeUtf16LeFile("[Main]\r\nLanguage=Serbian(Latin)\r\n"));
  TLanguage language("KVR");
  EXPECT_EQ(ChooseStartLanguage(language, *machine, profile_ / "Main.ini"), "Serbian_latin");
}

}  // namespace
}  // namespace kvr
