// The start language over whatever machine the tests run on: the emulated one on POSIX, the real
// one on Windows. The tests that set the machine's languages are in posix/.
#include <gtest/gtest.h>

#include "base/text.h"
#include "i18n/language.h"
#include "i18n/language_choice.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace kvr {
namespace {

bool isNeutral(std::uint16_t id) {
  return id == 0 || id == 1024 || id == 2048 || id == 5120;
}

TEST(RunningMachineLanguage, TheMachinesIdsGiveAConcreteLanguageThatLoads) {
  test::TestMachine machine;
  const MachineLanguageIds ids = machineLanguageIds(*machine);
  EXPECT_EQ(ids.userUiLanguage, machine->userUiLanguage());
  EXPECT_EQ(ids.systemUiLanguage, machine->systemUiLanguage());
  const std::uint16_t id = GetUILanguageId(*machine);
  EXPECT_EQ(id, uiLanguageIdFrom(ids));
  EXPECT_FALSE(isNeutral(id)) << id;
  if (!isNeutral(ids.userUiLanguage)) {
    EXPECT_EQ(id, ids.userUiLanguage);
  }

  test::TempDir profile;
  TLanguage language("KVR");
  const std::string name = ChooseStartLanguage(language, *machine, profile / "Main.ini");
  EXPECT_EQ(name, chooseLanguageName(id, std::nullopt));
  TLanguage expected("KVR");
  ASSERT_TRUE(LoadLanguage(expected, name)) << name;
  EXPECT_EQ(language.GetMessage("M_Next", "?"), expected.GetMessage("M_Next", "!"));
  EXPECT_FALSE(std::filesystem::exists(profile / "Main.ini")) << "choosing never creates it";
}

TEST(RunningMachineLanguage, ARememberedLanguageWinsOverTheMachine) {
  test::TestMachine machine;
  test::TempDir profile;
  test::writeFileBytes(profile / "Main.ini",
                       encodeUtf16LeFile("[Main]\r\nLanguage=Serbian(Latin)\r\n"));
  TLanguage language("KVR");
  EXPECT_EQ(ChooseStartLanguage(language, *machine, profile / "Main.ini"), "Serbian_latin");
}

}  // namespace
}  // namespace kvr
