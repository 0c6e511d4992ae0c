/*
 * Tests SqliteRegistryStore, the SQLite-backed store of registry keys and values, through its
 * open, set, query, list and delete calls. Each call to the fixture's store() opens another store
 * on the same database file and keeps it alive in stores_, so one test can act as both an elevated
 * and a non-elevated program on one file. The cases cover redirection of the 32-bit view under
 * Wow6432Node, names that ignore case but keep their first spelling, UTF-16 string data, listing
 * order, access checks, deleted keys and old handles, size and name limits, recovery from an
 * unreadable file, and the parsing of hive names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/sqlite_registry_store.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

using Options = SqliteRegistryStore::Options;

class RegistryStoreTest : public ::testing::Test {
 protected:
  // Each call adds a new store on registry.db; the returned reference stays valid because stores_
  // owns the store until the fixture ends.
  SqliteRegistryStore& store(Options options = {}) {
    stores_.push_back(std::make_unique<SqliteRegistryStore>(dir_ / "registry.db", options));
    return *stores_.back();
  }

  // Opens, or by default creates, a key with full access in the 64-bit view. A failed call records
  // a test failure without stopping the test, and the key is returned either way.
  static RegistryKey open(RegistryStore& s, RegistryHive hive, const std::string& path,
                          RegistryView view = RegistryView::Bits64, bool create = true,
                          std::uint32_t access = kKeyAllAccess) {
    RegistryKey key;
    EXPECT_EQ(s.openKey(hive, path, view, access, create, key), kErrorSuccess) << path;
    return key;
  }

  // Lists the sub-key names and marks a failure if listing is refused.
  static std::vector<std::string> subKeys(RegistryStore& s, const RegistryKey& key) {
    std::vector<std::string> names;
    EXPECT_EQ(s.enumKeys(key, names), kErrorSuccess);
    return names;
  }

  test::TempDir dir_;
  std::vector<std::unique_ptr<SqliteRegistryStore>> stores_;
};

TEST_F(RegistryStoreTest, ThirtyTwoBitViewOfSoftwareLivesUnderWow6432Node) {
  RegistryStore& s = store();
  // The 32-bit view of HKLM\SOFTWARE\X is stored as SOFTWARE\Wow6432Node\X.
  const RegistryKey k32 =
      open(s, RegistryHive::LocalMachine, "SOFTWARE\\Kelvra Screen Recorder", RegistryView::Bits32);
  ASSERT_EQ(s.setValue(k32, "aff", kRegDword, registryDwordData(1)), kErrorSuccess);

  // The 64-bit view finds it under Wow6432Node, and not at the plain path.
  RegistryKey k64;
  // The 64-bit view does not redirect, so the plain path is missing.
  EXPECT_EQ(s.openKey(RegistryHive::LocalMachine, "SOFTWARE\\Kelvra Screen Recorder",
                      RegistryView::Bits64, kKeyRead, false, k64),
            kErrorFileNotFound);
  k64 = open(s, RegistryHive::LocalMachine, "software\\WOW6432NODE\\Kelvra Screen Recorder",
             RegistryView::Bits64, false);
  RegistryValue value;
  // Value names match in any case, and the query returns the spelling first written, aff.
  ASSERT_EQ(s.queryValue(k64, "AFF", value), kErrorSuccess);
  EXPECT_EQ(value.name, "aff");
  EXPECT_EQ(value.type, kRegDword);
  EXPECT_EQ(value.data, registryDwordData(1));

  // A path that already names Wow6432Node is not redirected twice.
  const RegistryKey again =
      open(s, RegistryHive::LocalMachine, "SOFTWARE\\Wow6432Node\\Kelvra Screen Recorder",
           RegistryView::Bits32, false);
  // Equal ids show that both opens reached the same stored key.
  EXPECT_EQ(again.id, k64.id);

  // The 32-bit view of SOFTWARE itself is Wow6432Node: it lists the 32-bit keys only.
  const RegistryKey soft32 = open(s, RegistryHive::LocalMachine, "SOFTWARE", RegistryView::Bits32);
  EXPECT_EQ(subKeys(s, soft32), std::vector<std::string>{"Kelvra Screen Recorder"});
  const RegistryKey soft64 = open(s, RegistryHive::LocalMachine, "SOFTWARE");
  // The 64-bit SOFTWARE holds only Wow6432Node, since nothing was written there directly.
  EXPECT_EQ(subKeys(s, soft64), std::vector<std::string>{"Wow6432Node"});
}

TEST_F(RegistryStoreTest, ViewsAreOneOutsideSoftwareOnThirtyTwoBitSystemsAndInOtherHives) {
  struct Case {
    bool is64BitOs;
    RegistryHive hive;
    std::string path;
  };
  // Each case must reach one key through both views: a 32-bit system has no redirection, and on a
  // 64-bit system only HKLM's SOFTWARE is split.
  const std::vector<Case> cases = {
      {false, RegistryHive::LocalMachine, "SOFTWARE\\A"},
      {true, RegistryHive::LocalMachine, "SYSTEM\\A"},
      {true, RegistryHive::CurrentUser, "Software\\A"},
  };
  for (const Case& c : cases) {
    // Each case gets a folder of its own, so the 64-bit setting applies to a fresh file.
    test::TempDir dir;
    SqliteRegistryStore s(dir / "registry.db", Options{.is64BitOs = c.is64BitOs});
    const RegistryKey k32 = open(s, c.hive, c.path, RegistryView::Bits32);
    const RegistryKey k64 = open(s, c.hive, c.path, RegistryView::Bits64, false);
    EXPECT_EQ(k32.id, k64.id) << c.path;
    RegistryKey wow;
    // Wow6432Node exists on a 64-bit system even though these cases wrote nothing under SOFTWARE,
    // and it is absent on a 32-bit one.
    EXPECT_EQ(s.openKey(RegistryHive::LocalMachine, "SOFTWARE\\Wow6432Node", RegistryView::Bits64,
                        kKeyRead, false, wow),
              c.is64BitOs ? kErrorSuccess : kErrorFileNotFound);
  }
}

TEST_F(RegistryStoreTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  RegistryStore& s = store();
  bool created = false;
  RegistryKey key;
  // The created flag reports whether this call made the key.
  ASSERT_EQ(s.openKey(RegistryHive::CurrentUser, "Software\\Ÿzé Ünïcode", RegistryView::Bits64,
                      kKeyAllAccess, true, key, &created),
            kErrorSuccess);
  EXPECT_TRUE(created);
  RegistryKey same;
  // Upper case of every letter, ÿ to Ÿ and é to É included, finds the same key, which is not
  // created again.
  ASSERT_EQ(s.openKey(RegistryHive::CurrentUser, "SOFTWARE\\ÿZÉ üNÏCODE", RegistryView::Bits64,
                      kKeyAllAccess, true, same, &created),
            kErrorSuccess);
  EXPECT_FALSE(created);
  EXPECT_EQ(same.id, key.id);

  ASSERT_EQ(s.setValue(key, "Språk", kRegSz, registryStringData("one")), kErrorSuccess);
  // A name that differs only in case replaces the first value's data but keeps its name Språk and
  // its place in the list.
  ASSERT_EQ(s.setValue(key, "SPRÅK", kRegSz, registryStringData("two")), kErrorSuccess);
  // Empty data is allowed and comes back as an empty vector.
  ASSERT_EQ(s.setValue(key, "Other", kRegBinary, {}), kErrorSuccess);
  std::vector<RegistryValue> values;
  ASSERT_EQ(s.enumValues(key, values), kErrorSuccess);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].name, "Språk");
  EXPECT_EQ(registryStringText(values[0].data), "two");
  EXPECT_EQ(values[1].name, "Other");
  EXPECT_TRUE(values[1].data.empty());

  const RegistryKey software = open(s, RegistryHive::CurrentUser, "software", RegistryView::Bits64);
  // The listed key name keeps its first spelling, not the upper-case one used later.
  EXPECT_EQ(subKeys(s, software), std::vector<std::string>{"Ÿzé Ünïcode"});
}

TEST_F(RegistryStoreTest, StringsAreUtf16WithTerminator) {
  // Each character becomes two little-endian bytes, é is E9 00, and two zero bytes end the string.
  EXPECT_EQ(registryStringData("Aé"), (std::vector<std::uint8_t>{'A', 0, 0xE9, 0, 0, 0}));
  // Characters outside the basic plane survive the round trip.
  EXPECT_EQ(registryStringText(registryStringData("Kelvra 😀")), "Kelvra 😀");
  // Reading stops at the first zero character, so the b after it is dropped.
  EXPECT_EQ(registryStringText(std::vector<std::uint8_t>{'a', 0, 0, 0, 'b', 0}), "a");
}

// Sub-keys list as the system's registry sorts them: names compared in upper case, so "_" (after
// "Z") follows the letters of either case; values keep the order they were first written in.
TEST_F(RegistryStoreTest, SubKeysSortInUpperCaseValuesKeepWrittenOrder) {
  RegistryStore& s = store();
  for (const char* name : {"_under", "zeta", "Alpha"}) {
    open(s, RegistryHive::CurrentUser, std::string("Software\\Order\\") + name);
  }
  const RegistryKey key = open(s, RegistryHive::CurrentUser, "Software\\Order");
  // _under stays _ in upper case and compares after Z, so it comes last, behind ALPHA and ZETA.
  EXPECT_EQ(subKeys(s, key), (std::vector<std::string>{"Alpha", "zeta", "_under"}));
  for (const char* name : {"b", "C", "a"}) {
    ASSERT_EQ(s.setValue(key, name, kRegSz, registryStringData(name)), kErrorSuccess);
  }
  std::vector<RegistryValue> values;
  ASSERT_EQ(s.enumValues(key, values), kErrorSuccess);
  ASSERT_EQ(values.size(), 3u);
  // Values come back in write order, b, C, a, not sorted.
  EXPECT_EQ(values[0].name + values[1].name + values[2].name, "bCa");
}

TEST_F(RegistryStoreTest, NonElevatedMachineCannotWriteLocalMachine) {
  {
    // Default options may write HKLM, so this store plants the value that the non-elevated one
    // reads.
    RegistryStore& admin = store();
    const RegistryKey key = open(admin, RegistryHive::LocalMachine, "SOFTWARE\\Kelvra");
    ASSERT_EQ(admin.setValue(key, "LocalCC", kRegSz, registryStringData("BR")), kErrorSuccess);
  }
  RegistryStore& user = store(Options{.elevated = false});
  RegistryKey key;
  // A non-elevated store refuses full access to HKLM, even for an existing key.
  EXPECT_EQ(user.openKey(RegistryHive::LocalMachine, "SOFTWARE\\Kelvra", RegistryView::Bits64,
                         kKeyAllAccess, false, key),
            kErrorAccessDenied);
  // Creating under HKLM is refused even when only read access is asked for.
  EXPECT_EQ(user.openKey(RegistryHive::LocalMachine, "SOFTWARE\\New", RegistryView::Bits64,
                         kKeyRead, true, key),
            kErrorAccessDenied);
  EXPECT_EQ(user.deleteKey(RegistryHive::LocalMachine, "SOFTWARE\\Kelvra", RegistryView::Bits64),
            kErrorAccessDenied);

  // Reading works, and MAXIMUM_ALLOWED settles on read rights.
  key = open(user, RegistryHive::LocalMachine, "SOFTWARE\\Kelvra", RegistryView::Bits64, false,
             kMaximumAllowed);
  RegistryValue value;
  EXPECT_EQ(user.queryValue(key, "localcc", value), kErrorSuccess);
  EXPECT_EQ(user.setValue(key, "LocalCC", kRegSz, registryStringData("US")), kErrorAccessDenied);
  key.access = kKeyAllAccess;  // a forged handle gets no further
  // Widening the handle's access field does not help; the write is still refused.
  EXPECT_EQ(user.setValue(key, "LocalCC", kRegSz, registryStringData("US")), kErrorAccessDenied);
  EXPECT_EQ(user.deleteValue(key, "LocalCC"), kErrorAccessDenied);

  // The user's own hive stays writable.
  const RegistryKey mine =
      open(user, RegistryHive::CurrentUser, "Software\\Kelvra Screen Recorder");
  // HKCU writes succeed for the same store.
  EXPECT_EQ(user.setValue(mine, "InstallFinished", kRegDword, registryDwordData(1)), kErrorSuccess);
}

TEST_F(RegistryStoreTest, RightsOfTheHandleAreEnforced) {
  RegistryStore& s = store();
  open(s, RegistryHive::CurrentUser, "Software\\R");
  // A handle with query rights only can neither list sub-keys nor set values.
  const RegistryKey queryOnly = open(s, RegistryHive::CurrentUser, "Software\\R",
                                     RegistryView::Bits64, false, kKeyQueryValue);
  std::vector<std::string> names;
  EXPECT_EQ(s.enumKeys(queryOnly, names), kErrorAccessDenied);
  EXPECT_EQ(s.setValue(queryOnly, "x", kRegDword, registryDwordData(1)), kErrorAccessDenied);
  const RegistryKey generic =
      open(s, RegistryHive::CurrentUser, "Software\\R", RegistryView::Bits64, false, kGenericWrite);
  // Generic write is enough to set a value.
  EXPECT_EQ(s.setValue(generic, "x", kRegDword, registryDwordData(1)), kErrorSuccess);
  RegistryValue value;
  // A default-built key is not a valid handle.
  EXPECT_EQ(s.queryValue(RegistryKey{}, "x", value), kErrorInvalidHandle);
}

TEST_F(RegistryStoreTest, DeletedKeysTakeTheirTreeAndStaleHandlesNotice) {
  RegistryStore& s = store();
  const RegistryKey top = open(s, RegistryHive::CurrentUser, "Software\\Gone");
  const RegistryKey deep = open(s, RegistryHive::CurrentUser, "Software\\Gone\\A\\B");
  ASSERT_EQ(s.setValue(deep, "v", kRegSz, registryStringData("x")), kErrorSuccess);

  // Deleting ignores case and removes the whole tree, values included; a second delete finds
  // nothing.
  EXPECT_EQ(s.deleteKey(RegistryHive::CurrentUser, "software\\gone", RegistryView::Bits64),
            kErrorSuccess);
  EXPECT_EQ(s.deleteKey(RegistryHive::CurrentUser, "Software\\Gone", RegistryView::Bits64),
            kErrorFileNotFound);
  // An empty path, the hive root, is refused.
  EXPECT_EQ(s.deleteKey(RegistryHive::CurrentUser, "", RegistryView::Bits64), kErrorAccessDenied);

  // A key made again under the same name is a new key; old handles do not reach it.
  open(s, RegistryHive::CurrentUser, "Software\\Gone\\A\\B");
  RegistryValue value;
  // Both the deep and the top handle point at deleted keys and report that, rather than reaching
  // the new keys with the same names.
  EXPECT_EQ(s.queryValue(deep, "v", value), kErrorKeyDeleted);
  EXPECT_EQ(s.setValue(top, "v", kRegSz, registryStringData("x")), kErrorKeyDeleted);
}

TEST_F(RegistryStoreTest, BadNamesAndOversizedDataAreRefused) {
  RegistryStore& s = store();
  const RegistryKey key = open(s, RegistryHive::CurrentUser, "Software\\Limits");
  RegistryKey out;
  // A 256-character component, a byte that is not UTF-8, and an embedded zero each make the path
  // invalid; the length 14 keeps the zero and the x after it in the third string.
  const std::vector<std::string> badPaths = {
      "Software\\" + std::string(256, 'k'),
      "Software\\bad\xff utf8",
      std::string("Software\\nul\0x", 14),
  };
  for (const std::string& path : badPaths) {
    EXPECT_EQ(
        s.openKey(RegistryHive::CurrentUser, path, RegistryView::Bits64, kKeyAllAccess, true, out),
        kErrorInvalidParameter);
  }
  // A component of 255 characters is still accepted.
  EXPECT_EQ(s.openKey(RegistryHive::CurrentUser, "Software\\" + std::string(255, 'k'),
                      RegistryView::Bits64, kKeyAllAccess, true, out),
            kErrorSuccess);
  std::string deep;
  // 513 nested components are too deep.
  for (int i = 0; i < 513; ++i) deep += "d\\";
  EXPECT_EQ(
      s.openKey(RegistryHive::CurrentUser, deep, RegistryView::Bits64, kKeyAllAccess, true, out),
      kErrorInvalidParameter);

  // One byte over kMaxValueDataBytes is refused.
  const std::vector<std::uint8_t> big(kMaxValueDataBytes + 1);
  EXPECT_EQ(s.setValue(key, "big", kRegBinary, big), kErrorInvalidParameter);
  // A value name of 16384 characters and a lone UTF-8 lead byte are refused too.
  EXPECT_EQ(s.setValue(key, std::string(16384, 'v'), kRegBinary, {}), kErrorInvalidParameter);
  EXPECT_EQ(s.setValue(key, "\xc3", kRegBinary, {}), kErrorInvalidParameter);
}

TEST_F(RegistryStoreTest, UnusableDatabaseFailsEachCallAndRecovers) {
  // A file of 4096 x bytes is not a database the store can use.
  test::writeFileBytes(dir_ / "registry.db", std::string(4096, 'x'));
  SqliteRegistryStore& s = store();
  RegistryKey key;
  EXPECT_EQ(
      s.openKey(RegistryHive::CurrentUser, "Software", RegistryView::Bits64, kKeyRead, false, key),
      kErrorRegistryCorrupt);
  // The failure comes with an explanation in lastError.
  EXPECT_FALSE(s.lastError().empty());

  // Once the file is gone, the same store makes a fresh one on its next call.
  std::filesystem::remove(dir_ / "registry.db");
  EXPECT_EQ(
      s.openKey(RegistryHive::CurrentUser, "Software", RegistryView::Bits64, kKeyRead, false, key),
      kErrorSuccess);
}

TEST(RegistryHiveNames, LongAndShortFormsInAnyCase) {
  // Short forms such as hklm and long forms both match in any case.
  EXPECT_EQ(parseRegistryHive("hklm"), RegistryHive::LocalMachine);
  EXPECT_EQ(parseRegistryHive("HKEY_CURRENT_USER"), RegistryHive::CurrentUser);
  EXPECT_EQ(parseRegistryHive("Hkey_Classes_Root"), RegistryHive::ClassesRoot);
  EXPECT_EQ(parseRegistryHive("HKU"), RegistryHive::Users);
  // HKEY_CURRENT_CONFIG is not a hive the parser knows.
  EXPECT_EQ(parseRegistryHive("HKEY_CURRENT_CONFIG"), std::nullopt);
  // Names come back in the long upper-case form.
  EXPECT_EQ(registryHiveName(RegistryHive::LocalMachine), "HKEY_LOCAL_MACHINE");
}

}  // namespace
}  // namespace kvr
