/*
 * Checks one set of registry rules against whatever RegistryStore contract::openRegistry returns,
 * so both platforms are held to the same behaviour. The fixture gives each test a randomly named
 * key under Software and deletes it in both hives and both views in TearDown. Its write and read
 * helpers store and fetch REG_SZ data encoded by utf16z. The tests then cover the view split,
 * missing keys and values, tree deletion, case-insensitive value names and the order in which
 * sub-keys are listed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "contract/contract_machine.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

// Widens each char to two bytes, low byte first, and adds a two-byte terminator: "32" becomes
// {0x33, 0, 0x32, 0, 0, 0}. This is correct only for the ASCII input its parameter names.
std::vector<std::uint8_t> utf16z(std::string_view ascii) {
  std::vector<std::uint8_t> out;
  for (char c : ascii) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  out.insert(out.end(), {0, 0});
  return out;
}

// Each test works below a key of its own, removed afterwards: on Windows this is the real
// registry of the (Wine) machine.
class RegistryContract : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = contract::openRegistry(scratch_.path());
    std::random_device seed;
    // A random suffix keeps concurrent or leftover runs from sharing a key, which matters where
    // the store is a real, machine-wide registry.
    name_ = "KvrContract" + std::to_string(seed());
  }
  void TearDown() override {
    // All four hive and view pairs are cleared because tests write to different ones. The statuses
    // are ignored, since most pairs were never written and report kErrorFileNotFound.
    for (RegistryHive hive : {RegistryHive::CurrentUser, RegistryHive::LocalMachine}) {
      for (RegistryView view : {RegistryView::Bits64, RegistryView::Bits32}) {
        store_->deleteKey(hive, software(), view);
      }
    }
  }
  std::string software() const { return "Software\\" + name_; }

  // The key is opened with create set, so the first write to a hive and view makes the key.
  RegStatus write(RegistryHive hive, RegistryView view, std::string_view value,
                  std::string_view text) {
    RegistryKey key;
    const RegStatus status = store_->openKey(hive, software(), view, kKeyAllAccess, true, key);
    if (status != kErrorSuccess) return status;
    return store_->setValue(key, value, kRegSz, utf16z(text));
  }
  // The key is opened without create, so a missing key fails at openKey before any query. data is
  // assigned even when the query fails, and then holds whatever the unfilled RegistryValue
  // carries.
  RegStatus read(RegistryHive hive, RegistryView view, std::string_view value,
                 std::vector<std::uint8_t>& data) {
    RegistryKey key;
    RegStatus status = store_->openKey(hive, software(), view, kKeyRead, false, key);
    if (status != kErrorSuccess) return status;
    RegistryValue found;
    status = store_->queryValue(key, value, found);
    data = found.data;
    return status;
  }

  test::TempDir scratch_;
  std::unique_ptr<RegistryStore> store_;
  std::string name_;
};

// HKLM\SOFTWARE has a 32-bit view of its own on a 64-bit system; HKCU\Software is one key for
// both views.
TEST_F(RegistryContract, LocalMachineSoftwareIsSplitByViewCurrentUserIsNot) {
  std::vector<std::uint8_t> data;
  ASSERT_EQ(write(RegistryHive::LocalMachine, RegistryView::Bits32, "v", "32"), kErrorSuccess);
  EXPECT_EQ(read(RegistryHive::LocalMachine, RegistryView::Bits32, "v", data), kErrorSuccess);
  EXPECT_EQ(data, utf16z("32"));
  // The same name read through the 64-bit view is not found, because the value went only to the
  // 32-bit view's key.
  EXPECT_EQ(read(RegistryHive::LocalMachine, RegistryView::Bits64, "v", data), kErrorFileNotFound);
  ASSERT_EQ(write(RegistryHive::LocalMachine, RegistryView::Bits64, "v", "64"), kErrorSuccess);
  // A write through the 64-bit view leaves the 32-bit view's value as "32".
  EXPECT_EQ(read(RegistryHive::LocalMachine, RegistryView::Bits32, "v", data), kErrorSuccess);
  EXPECT_EQ(data, utf16z("32"));

  ASSERT_EQ(write(RegistryHive::CurrentUser, RegistryView::Bits32, "u", "both"), kErrorSuccess);
  // Under CurrentUser, a value written through the 32-bit view is read back through the 64-bit
  // view.
  EXPECT_EQ(read(RegistryHive::CurrentUser, RegistryView::Bits64, "u", data), kErrorSuccess);
  EXPECT_EQ(data, utf16z("both"));
}

TEST_F(RegistryContract, MissingKeysAndValuesAndTreeDeletion) {
  std::vector<std::uint8_t> data;
  // Nothing has been written yet, so the status comes from openKey failing on the missing key.
  EXPECT_EQ(read(RegistryHive::CurrentUser, RegistryView::Bits64, "v", data), kErrorFileNotFound);
  ASSERT_EQ(write(RegistryHive::CurrentUser, RegistryView::Bits64, "v", "x"), kErrorSuccess);
  // The key now exists, so the missing value name gives the same status, this time from
  // queryValue.
  EXPECT_EQ(read(RegistryHive::CurrentUser, RegistryView::Bits64, "other", data),
            kErrorFileNotFound);

  RegistryKey child;
  bool created = false;
  // The created flag reports whether this call made the key; the intermediate key A is made along
  // the way.
  ASSERT_EQ(store_->openKey(RegistryHive::CurrentUser, software() + "\\A\\B", RegistryView::Bits64,
                            kKeyAllAccess, true, child, &created),
            kErrorSuccess);
  EXPECT_TRUE(created);
  ASSERT_EQ(store_->openKey(RegistryHive::CurrentUser, software() + "\\A\\B", RegistryView::Bits64,
                            kKeyAllAccess, true, child, &created),
            kErrorSuccess);
  // Opening again with create set succeeds on the existing key and reports that nothing was made.
  EXPECT_FALSE(created);

  // Deleting a key takes its whole tree.
  EXPECT_EQ(store_->deleteKey(RegistryHive::CurrentUser, software(), RegistryView::Bits64),
            kErrorSuccess);
  RegistryKey gone;
  // A sub-key of the deleted key is gone as well, which shows the delete removed the whole tree.
  EXPECT_EQ(store_->openKey(RegistryHive::CurrentUser, software() + "\\A", RegistryView::Bits64,
                            kKeyRead, false, gone),
            kErrorFileNotFound);
  // A second delete of the same key reports that it is not found.
  EXPECT_EQ(store_->deleteKey(RegistryHive::CurrentUser, software(), RegistryView::Bits64),
            kErrorFileNotFound);
}

TEST_F(RegistryContract, ValuesKeepTypeAndBytesAndNamesIgnoreCase) {
  RegistryKey key;
  ASSERT_EQ(store_->openKey(RegistryHive::CurrentUser, software(), RegistryView::Bits64,
                            kKeyAllAccess, true, key),
            kErrorSuccess);
  const std::vector<std::uint8_t> dword = {1, 2, 3, 4};
  ASSERT_EQ(store_->setValue(key, "Count", kRegDword, dword), kErrorSuccess);
  // An empty name sets the key's default value, which enumValues counts alongside Count.
  ASSERT_EQ(store_->setValue(key, "", kRegSz, utf16z("default")), kErrorSuccess);

  RegistryValue value;
  // The query uses a different case than setValue, so a match shows that value names are compared
  // without regard to case.
  ASSERT_EQ(store_->queryValue(key, "COUNT", value), kErrorSuccess);
  EXPECT_EQ(value.type, kRegDword);
  EXPECT_EQ(value.data, dword);

  std::vector<RegistryValue> all;
  ASSERT_EQ(store_->enumValues(key, all), kErrorSuccess);
  ASSERT_EQ(all.size(), 2u);

  EXPECT_EQ(store_->deleteValue(key, "count"), kErrorSuccess);
  // The first delete, in lower case, removed "Count", so the second finds nothing.
  EXPECT_EQ(store_->deleteValue(key, "count"), kErrorFileNotFound);
  EXPECT_EQ(store_->queryValue(key, "Count", value), kErrorFileNotFound);
}

// Sub-keys are listed by name without regard to case, whatever order they were made in (a caller
// that takes the first match sees the same one on both machines). Values are all listed; their
// order is not part of the contract (written order on the emulated machine, sorted under Wine).
TEST_F(RegistryContract, SubKeysListSortedWhateverTheCreationOrder) {
  // The fourth name is UTF-8 bytes written as two adjacent literals, so the escape does not
  // swallow the letters after it.
  for (const char* name : {"zeta", "Alpha", "mid",
                           "\xC3\xA9"
                           "clair",
                           "Beta 2"}) {
    RegistryKey child;
    ASSERT_EQ(store_->openKey(RegistryHive::CurrentUser, software() + "\\" + name,
                              RegistryView::Bits64, kKeyAllAccess, true, child),
              kErrorSuccess);
  }
  RegistryKey key;
  ASSERT_EQ(store_->openKey(RegistryHive::CurrentUser, software(), RegistryView::Bits64,
                            kKeyAllAccess, false, key),
            kErrorSuccess);
  std::vector<std::string> names;
  ASSERT_EQ(store_->enumKeys(key, names), kErrorSuccess);
  // The expected order ignores case and puts the UTF-8 name last, since its lead byte 0xC3 is
  // above every ASCII letter.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta 2", "mid", "zeta",
                                             "\xC3\xA9"
                                             "clair"}));

  for (const char* value : {"b", "C", "a"}) {
    ASSERT_EQ(store_->setValue(key, value, kRegSz, utf16z(value)), kErrorSuccess);
  }
  std::vector<RegistryValue> values;
  ASSERT_EQ(store_->enumValues(key, values), kErrorSuccess);
  std::vector<std::string> valueNames;
  for (const RegistryValue& value : values) valueNames.push_back(value.name);
  // The names are sorted here because the store's value order is not part of the contract.
  // std::sort compares bytes, which puts "C" (0x43) before "a" and "b".
  std::sort(valueNames.begin(), valueNames.end());
  EXPECT_EQ(valueNames, (std::vector<std::string>{"C", "a", "b"}));
}

}  // namespace
}  // namespace kvr
