// The uninstall date is read in the format of the user's locale, which only the emulated machine
// lets a test choose.
#include <gtest/gtest.h>

#include "install/attribution.h"
#include "platform/registry.h"
#include "support/test_machine.h"

namespace kvr {
namespace {

using namespace std::chrono;

TEST(InsurRow, TheUninstallDateFollowsTheUsersLocale) {
  test::TestMachine machine("[Windows]\nUserName=tester\n[Locale]\nLocaleName=de-DE\n");
  TRegistry registry(*machine, kKeyAllAccess | kKeyWow64_32Key);
  registry.SetRootKey(RegistryHive::LocalMachine);
  ASSERT_TRUE(registry.OpenKey("\\" + std::string(kProductMachineKey), true));
  registry.WriteString("insur", "abc");
  // 8 March in day-first order; read month-first it would be 3 August, in the future.
  registry.WriteString("UninstallDate", "08.03.2024 12:00:00");
  registry.CloseKey();

  WriteInsur(*machine, "xyz", AttributionTarget{}, false, sys_days(2024y / March / 10) + 12h);
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\" + std::string(kProductMachineKey)));
  EXPECT_EQ(registry.ReadString("insur"), "xyz");
}

}  // namespace
}  // namespace kvr
