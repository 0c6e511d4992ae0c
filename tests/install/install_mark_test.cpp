/*
 * Tests reading, clearing and restoring the InstallFinished value under the product's HKCU key.
 * writeMark stores raw registry types and bytes in the 32-bit view, so the table can try DWORD,
 * QWORD, string and binary data; only an integer equal to 1 is expected to count as finished.
 * Clearing deletes just that value and can hand back what it removed, and
 * RestoreInstallFinishedMark writes it back unchanged. With no earlier mark, neither clearing nor
 * restoring creates the key. Each test removes the product's user key before and after through
 * ProductUserKeyRemoved.
 */
#include "install/install_mark.h"

#include <gtest/gtest.h>

#include "install_fixture.h"
#include "platform/registry.h"

namespace kvr {
namespace {

using test::TestMachine;

// Writes the mark as a setup would: HKCU, the process's own view.
void writeMark(Machine& machine, std::uint32_t type, const std::vector<std::uint8_t>& data) {
  // The key is opened with create set, so it is made when missing; an ASSERT inside this void
  // helper returns only from the helper, not from the test.
  RegistryKey key;
  ASSERT_EQ(machine.registry().openKey(RegistryHive::CurrentUser, kProductUserKey,
                                       RegistryView::Bits32, kKeyAllAccess, true, key),
            kErrorSuccess);
  ASSERT_EQ(machine.registry().setValue(key, kInstallFinishedValue, type, data), kErrorSuccess);
}

// type is a registry type code and data its raw bytes; finished is what ReadInstallFinishedMark is
// expected to return for them.
struct MarkCase {
  const char* name;
  std::uint32_t type;
  std::vector<std::uint8_t> data;
  bool finished;
};

// Tests are named after the case; its bytes say nothing.
void PrintTo(const MarkCase& c, std::ostream* os) {
  *os << c.name;
}

class MarkValue : public testing::TestWithParam<MarkCase> {};

TEST_P(MarkValue, CountsAsFinishedOnlyForTheInteger1) {
  TestMachine machine;
  test::ProductUserKeyRemoved removed(*machine);
  writeMark(*machine, GetParam().type, GetParam().data);
  EXPECT_EQ(ReadInstallFinishedMark(*machine), GetParam().finished);
}

// Dword2 shows that other integer values do not count, and StringOne and Binary hold a 1 under
// other types, so the type matters as well as the value.
INSTANTIATE_TEST_SUITE_P(
    Table, MarkValue,
    testing::Values(MarkCase{"Dword1", kRegDword, registryDwordData(1), true},
                    MarkCase{"Qword1", kRegQword, registryQwordData(1), true},
                    MarkCase{"Dword0", kRegDword, registryDwordData(0), false},
                    MarkCase{"Dword2", kRegDword, registryDwordData(2), false},
                    MarkCase{"StringOne", kRegSz, registryStringData("1"), false},
                    MarkCase{"Binary", kRegBinary, {1, 0, 0, 0}, false}),
    [](const testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

// Reads first with no key at all, then with the key created but empty, covering both a missing key
// and a missing value.
TEST(Mark, MissingKeyOrValueIsNotFinished) {
  TestMachine machine;
  test::ProductUserKeyRemoved removed(*machine);
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
  TRegistry registry(*machine);
  registry.SetRootKey(RegistryHive::CurrentUser);
  ASSERT_TRUE(registry.OpenKey("\\Software\\Kelvra Screen Recorder", true));
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
}

TEST(Mark, ClearingRemovesAnEarlierSuccessAndKeepsTheRestOfTheKey) {
  TestMachine machine;
  test::ProductUserKeyRemoved removed(*machine);
  writeMark(*machine, kRegDword, registryDwordData(1));
  {
    TRegistry registry(*machine);
    registry.SetRootKey(RegistryHive::CurrentUser);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Kelvra Screen Recorder", false));
    registry.WriteString("Language", "German");
  }
  ASSERT_TRUE(ReadInstallFinishedMark(*machine));

  // Clearing is expected to report success and remove only the mark.
  EXPECT_TRUE(ClearInstallFinishedMark(*machine));
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
  TRegistry registry(*machine, kKeyRead);
  registry.SetRootKey(RegistryHive::CurrentUser);
  ASSERT_TRUE(registry.OpenKey("\\Software\\Kelvra Screen Recorder", false));
  EXPECT_FALSE(registry.ValueExists("InstallFinished"));
  EXPECT_EQ(registry.ReadString("Language"), "German");

  // A setup that then writes the mark again is seen.
  writeMark(*machine, kRegDword, registryDwordData(1));
  EXPECT_TRUE(ReadInstallFinishedMark(*machine));
}

// What clearing found comes back unchanged, type and bytes, over whatever a failed setup left.
TEST(Mark, RestoringPutsBackTheValueClearingFound) {
  // Earlier marks of three types, including a string that does not count as finished, show that
  // restoring keeps the original type and bytes rather than writing an integer.
  const MarkCase earlier[] = {
      {"Dword1", kRegDword, registryDwordData(1), true},
      {"Qword1", kRegQword, registryQwordData(1), true},
      {"StringOne", kRegSz, registryStringData("1"), false},
  };
  for (const MarkCase& c : earlier) {
    SCOPED_TRACE(c.name);
    TestMachine machine;
    test::ProductUserKeyRemoved removed(*machine);
    writeMark(*machine, c.type, c.data);
    std::optional<RegistryValue> previous;
    // The second argument receives the removed value, and it is expected to be filled whenever a
    // mark existed.
    ASSERT_TRUE(ClearInstallFinishedMark(*machine, &previous));
    ASSERT_TRUE(previous);
    writeMark(*machine, kRegDword, registryDwordData(0));  // what the failed run left

    // Restoring overwrites the DWORD 0 with the saved value, so the finished state follows the
    // earlier type and bytes.
    EXPECT_TRUE(RestoreInstallFinishedMark(*machine, previous));
    EXPECT_EQ(ReadInstallFinishedMark(*machine), c.finished);
    RegistryKey key;
    ASSERT_EQ(machine->registry().openKey(RegistryHive::CurrentUser, kProductUserKey,
                                          RegistryView::Bits32, kKeyRead, false, key),
              kErrorSuccess);
    RegistryValue value;
    ASSERT_EQ(machine->registry().queryValue(key, kInstallFinishedValue, value), kErrorSuccess);
    EXPECT_EQ(value.type, c.type);
    EXPECT_EQ(value.data, c.data);
  }

  // No earlier mark: nothing to put back, nothing created.
  TestMachine machine;
  test::ProductUserKeyRemoved removed(*machine);
  std::optional<RegistryValue> previous;
  // With no mark, previous stays empty, and restoring that empty value is expected to succeed
  // without creating the key.
  ASSERT_TRUE(ClearInstallFinishedMark(*machine, &previous));
  EXPECT_FALSE(previous);
  EXPECT_TRUE(RestoreInstallFinishedMark(*machine, previous));
  TRegistry registry(*machine, kKeyRead);
  registry.SetRootKey(RegistryHive::CurrentUser);
  EXPECT_FALSE(registry.OpenKey("\\Software\\Kelvra Screen Recorder", false));
}

// Also covers the plain call to clearing, without the out argument.
TEST(Mark, ClearingWithoutAMarkCreatesNothing) {
  TestMachine machine;
  test::ProductUserKeyRemoved removed(*machine);
  EXPECT_TRUE(ClearInstallFinishedMark(*machine));
  TRegistry registry(*machine, kKeyRead);
  registry.SetRootKey(RegistryHive::CurrentUser);
  EXPECT_FALSE(registry.OpenKey("\\Software\\Kelvra Screen Recorder", false));
}

}  // namespace
}  // namespace kvr
