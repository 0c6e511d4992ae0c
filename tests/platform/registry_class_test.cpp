/*
 * Tests TRegistry, the Windows-style registry object, against the SqliteRegistryStore it sits on.
 * The fixture keeps one database file in a temporary folder, a store on that file, and a TRegistry
 * for a 64-bit process. putRaw writes values straight through the store, so reads can be tried on
 * data that TRegistry would never write. errorOf turns a thrown ERegistryException into its
 * message for comparison. The cases cover which view a key lands in, the path rules of OpenKey,
 * read-only opens, typed reads and writes with their bytes and error texts, text rendering,
 * sub-key listing and deleting trees.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/posix/machine_posix.h"
#include "platform/posix/sqlite_registry_store.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

constexpr char kProductKey[] = "SOFTWARE\\Kelvra Screen Recorder";

class TRegistryTest : public ::testing::Test {
 protected:
  // Writes one raw value under HKLM\SOFTWARE\Kelvra Screen Recorder (64-bit view).
  void putRaw(const std::string& name, std::uint32_t type, std::vector<std::uint8_t> data) {
    RegistryKey key;
    // The key is created here, so putRaw works before anything else has opened it.
    ASSERT_EQ(store_.openKey(RegistryHive::LocalMachine, kProductKey, RegistryView::Bits64,
                             kKeyAllAccess, true, key),
              kErrorSuccess);
    // The bytes go in as given; the short, wide and empty cases below rely on this to plant data
    // that does not fit its type.
    ASSERT_EQ(store_.setValue(key, name, type, data), kErrorSuccess);
  }

  // A 64-bit process's registry object opened on the product key.
  TRegistry& productKey() {
    // Creating the key covers tests where no putRaw ran first. reg_ is for a 64-bit process, so
    // nothing is redirected under Wow6432Node.
    reg_.SetRootKey(RegistryHive::LocalMachine);
    EXPECT_TRUE(reg_.OpenKey(kProductKey, true));
    return reg_;
  }

  template <typename Fn>
  static std::string errorOf(Fn fn) {
    // Returns the ERegistryException message, or "(no error)" when fn returns normally; any other
    // exception passes through.
    try {
      fn();
    } catch (const ERegistryException& e) {
      return e.what();
    }
    return "(no error)";
  }

  // Members are built in declaration order, so the folder exists before the store opens its file,
  // and the store exists before reg_, which refers to it.
  test::TempDir dir_;
  SqliteRegistryStore store_{dir_ / "registry.db", {}};
  // false marks a 64-bit process.
  TRegistry reg_{store_, false};
};

TEST_F(TRegistryTest, DefaultsAndViewChosenByMaskOrProcessBitness) {
  EXPECT_EQ(reg_.RootKey(), RegistryHive::CurrentUser);
  // A fresh object starts on HKCU with the default access mask shown here and with lazy writes on.
  EXPECT_EQ(reg_.Access(), 0xF003Fu);
  EXPECT_TRUE(reg_.LazyWrite());

  struct Case {
    bool processIs32Bit;
    std::uint32_t viewBits;
    bool landsInWow6432Node;
  };
  // A view bit in the mask wins over the process bitness; with none, a 32-bit process lands under
  // Wow6432Node. For example, Case2 is a 32-bit process asking for the 64-bit view, so its key
  // stays at SOFTWARE\Case2.
  const std::array<Case, 5> cases{{
      {true, 0, true},
      {false, 0, false},
      {true, kKeyWow64_64Key, false},
      {false, kKeyWow64_32Key, true},
      {true, kKeyWow64_32Key, true},
  }};
  int n = 0;
  for (const Case& c : cases) {
    TRegistry reg(store_, c.processIs32Bit, kKeyAllAccess | c.viewBits);
    reg.SetRootKey(RegistryHive::LocalMachine);
    // A new key name per case keeps one case's write from satisfying the next case's check.
    const std::string name = "Case" + std::to_string(n++);
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\" + name, true));
    reg.WriteInteger("v", 1);

    // The checker is a 64-bit object without view bits, so it sees both places as they are stored.
    TRegistry check(store_, false, kKeyRead);
    check.SetRootKey(RegistryHive::LocalMachine);
    EXPECT_EQ(check.OpenKey("SOFTWARE\\Wow6432Node\\" + name, false), c.landsInWow6432Node) << name;
    EXPECT_EQ(check.OpenKey("\\SOFTWARE\\" + name, false), !c.landsInWow6432Node) << name;
  }

  // Asking for both views at once makes the open fail.
  TRegistry both(store_, false, kKeyAllAccess | kKeyWow64Res);
  EXPECT_FALSE(both.OpenKey("Software", false));
}

TEST_F(TRegistryTest, MachineGivesTheStoreAndTheProcessBitness) {
  // The default machine runs this program as a 32-bit process on a 64-bit system.
  const std::unique_ptr<PosixMachine> machine = PosixMachine::open(dir_ / "machine");
  // The one-argument constructor takes the store and the process bitness from the machine.
  TRegistry reg(*machine);
  reg.SetRootKey(RegistryHive::LocalMachine);
  ASSERT_TRUE(reg.OpenKey(kProductKey, true));
  reg.WriteBool("aff", true);

  TRegistry native(machine->registry(), false, kKeyRead);
  native.SetRootKey(RegistryHive::LocalMachine);
  // The write from the 32-bit process shows up under Wow6432Node in the native view.
  ASSERT_TRUE(native.OpenKey("SOFTWARE\\Wow6432Node\\Kelvra Screen Recorder", false));
  EXPECT_TRUE(native.ReadBool("aff"));
}

TEST_F(TRegistryTest, OpenKeyFollowsAbsoluteAndRelativePaths) {
  // Without create, a missing key fails and nothing is made.
  EXPECT_FALSE(reg_.OpenKey("Software\\Kelvra Screen Recorder", false));
  ASSERT_TRUE(reg_.OpenKey("Software\\Kelvra Screen Recorder", true));
  // CurrentPath keeps the spelling given to OpenKey.
  EXPECT_EQ(reg_.CurrentPath(), "Software\\Kelvra Screen Recorder");

  ASSERT_TRUE(reg_.OpenKey("Sub\\Deeper", true));  // relative to the open key
  EXPECT_EQ(reg_.CurrentPath(), "Software\\Kelvra Screen Recorder\\Sub\\Deeper");
  reg_.WriteString("where", "deep");

  ASSERT_TRUE(reg_.OpenKey("\\SOFTWARE\\KELVRA SCREEN RECORDER\\sub", false));  // from the root
  // The reported path is the one just given, not the stored spelling.
  EXPECT_EQ(reg_.CurrentPath(), "SOFTWARE\\KELVRA SCREEN RECORDER\\sub");
  ASSERT_TRUE(reg_.OpenKey("deeper", false));
  // Value names match in any case.
  EXPECT_EQ(reg_.ReadString("WHERE"), "deep");

  EXPECT_FALSE(reg_.OpenKey("missing", false));  // a failed open keeps the current key
  EXPECT_EQ(reg_.ReadString("where"), "deep");

  reg_.SetRootKey(RegistryHive::LocalMachine);  // closes the key
  EXPECT_FALSE(reg_.HasCurrentKey());
  EXPECT_EQ(reg_.CurrentPath(), "");
  // The key was made under the default root, HKCU, so HKLM does not have it.
  EXPECT_FALSE(reg_.OpenKey("Software\\Kelvra Screen Recorder\\Sub", false));
}

TEST_F(TRegistryTest, OpenKeyReadOnlyKeepsTheViewAndAdoptsTheReadMask) {
  putRaw("Status", kRegSz, registryStringData("1"));
  // A 32-bit process that asked for the 64-bit view; the read-only open must keep that view to
  // find the key putRaw wrote.
  TRegistry reg(store_, true, kKeyAllAccess | kKeyWow64_64Key);
  reg.SetRootKey(RegistryHive::LocalMachine);
  ASSERT_TRUE(reg.OpenKeyReadOnly(kProductKey));
  // The access becomes the read mask, with the view bit still set.
  EXPECT_EQ(reg.Access(), 0x20019u | kKeyWow64_64Key);
  EXPECT_EQ(reg.ReadString("Status"), "1");
  // Writes through a read-only key throw, and deletes return false.
  EXPECT_EQ(errorOf([&] { reg.WriteString("Status", "2"); }), "Failed to set data for 'Status'");
  EXPECT_FALSE(reg.DeleteValue("Status"));
  EXPECT_FALSE(reg.OpenKeyReadOnly("\\SOFTWARE\\Nothing"));

  // A non-elevated machine cannot open HKLM with full access, but can read it.
  SqliteRegistryStore userStore(dir_ / "registry.db", {.elevated = false});
  TRegistry user(userStore, false);
  user.SetRootKey(RegistryHive::LocalMachine);
  // OpenKey asks for full access whether or not it creates, and the non-elevated store refuses
  // both.
  EXPECT_FALSE(user.OpenKey(kProductKey, false));
  EXPECT_FALSE(user.OpenKey("SOFTWARE\\Other", true));
  // The read-only open succeeds and sees the value that putRaw stored through the elevated store.
  ASSERT_TRUE(user.OpenKeyReadOnly(kProductKey));
  EXPECT_EQ(user.ReadString("Status"), "1");
}

TEST_F(TRegistryTest, TypedReadsAndTheirErrors) {
  putRaw("dw", kRegDword, registryDwordData(0xFFFFFFFE));
  putRaw("qw", kRegQword, registryQwordData(0x1122334455667788));
  putRaw("sz", kRegSz, registryStringData("text"));
  putRaw("ex", kRegExpandSz, registryStringData("%TEMP%\\x"));
  // A value name holding %s must come back verbatim in error texts.
  putRaw("%s name", kRegDword, registryDwordData(3));
  // Two bytes for a DWORD, nine for a QWORD and no bytes at all are malformed on purpose.
  putRaw("short", kRegDword, {1, 2});
  putRaw("wide", kRegQword, std::vector<std::uint8_t>(9, 1));
  putRaw("multi", kRegMultiSz, {'a', 0, 0, 0, 0, 0});
  putRaw("empty", kRegDword, {});
  TRegistry& reg = productKey();

  // DWORD data is read as a signed 32-bit number and then widened, so 0xFFFFFFFE gives -2, while a
  // QWORD keeps all 64 bits.
  EXPECT_EQ(reg.ReadInteger64("dw"), -2);
  EXPECT_EQ(reg.ReadInteger64("qw"), 0x1122334455667788);
  EXPECT_TRUE(reg.ReadBool("DW"));
  EXPECT_EQ(reg.ReadString("sz"), "text");
  // Expandable strings come back unexpanded.
  EXPECT_EQ(reg.ReadString("ex"), "%TEMP%\\x");
  // ReadString returns an empty string for a missing value, and for a DWORD with no data, instead
  // of throwing.
  EXPECT_EQ(reg.ReadString("missing"), "");
  EXPECT_EQ(reg.ReadString("empty"), "");

  // ReadString on a wrong type names only the value. The integer and bool readers add an
  // underscore, the step that failed and a number, so 'short' reports its GetDWORD step and 'wide'
  // its GetQDWORD step.
  const std::vector<std::pair<std::string, std::string>> errors = {
      {errorOf([&] { reg.ReadString("dw"); }), "Invalid data type for 'dw'"},
      {errorOf([&] { reg.ReadString("%s name"); }), "Invalid data type for '%s name'"},
      {errorOf([&] { reg.ReadInteger64("missing"); }),
       "Invalid data type for 'missing_query Info failed2'"},
      {errorOf([&] { reg.ReadInteger64("sz"); }), "Invalid data type for 'sz_type failed1'"},
      {errorOf([&] { reg.ReadInteger64("multi"); }), "Invalid data type for 'multi_type failed7'"},
      {errorOf([&] { reg.ReadInteger64("short"); }),
       "Invalid data type for 'short_GetDWORD failed13'"},
      {errorOf([&] { reg.ReadInteger64("wide"); }),
       "Invalid data type for 'wide_GetQDWORD failed234'"},
      {errorOf([&] { reg.ReadBool("missing"); }),
       "Invalid data type for 'missing_query Info failed2'"},
  };
  for (const auto& [got, want] : errors) EXPECT_EQ(got, want);

  // With no key open, reads fail at the query step with their own number, and writes throw the
  // set-data message.
  TRegistry closed(store_, false);
  EXPECT_EQ(errorOf([&] { closed.ReadInteger64("x"); }),
            "Invalid data type for 'x_query Info failed6'");
  EXPECT_EQ(errorOf([&] { closed.WriteInteger("x", 1); }), "Failed to set data for 'x'");
}

TEST_F(TRegistryTest, WritesStoreWindowsTypesAndBytes) {
  TRegistry& reg = productKey();
  // Stored as UTF-16LE with a two-byte terminator: Ü, n and ï give DC 00, 6E 00 and EF 00, then 00
  // 00, eight bytes in all, which GetDataSize also reports.
  reg.WriteString("insur", "Ünï");
  reg.WriteInteger("minus", -1);
  reg.WriteBool("aff", true);
  reg.WriteBool("off", false);
  // Text that is not valid UTF-8 throws and leaves no value behind.
  EXPECT_EQ(errorOf([&] { reg.WriteString("bad", "\xff"); }), "Failed to set data for 'bad'");
  EXPECT_FALSE(reg.ValueExists("bad"));

  RegistryKey key;
  ASSERT_EQ(store_.openKey(RegistryHive::LocalMachine, kProductKey, RegistryView::Bits64, kKeyRead,
                           false, key),
            kErrorSuccess);
  RegistryValue v;
  ASSERT_EQ(store_.queryValue(key, "insur", v), kErrorSuccess);
  EXPECT_EQ(v.type, kRegSz);
  EXPECT_EQ(v.data, (std::vector<std::uint8_t>{0xDC, 0, 'n', 0, 0xEF, 0, 0, 0}));
  ASSERT_EQ(store_.queryValue(key, "minus", v), kErrorSuccess);
  EXPECT_EQ(v.type, kRegDword);
  // -1 is written as a DWORD, so all four bytes are FF.
  EXPECT_EQ(v.data, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  // A true bool is stored as the integer 1.
  EXPECT_EQ(reg.ReadInteger64("aff"), 1);
  EXPECT_FALSE(reg.ReadBool("off"));

  EXPECT_EQ(reg.GetDataType("insur"), TRegDataType::rdString);
  EXPECT_EQ(reg.GetDataType("minus"), TRegDataType::rdInteger);
  EXPECT_EQ(reg.GetDataType("missing"), TRegDataType::rdUnknown);
  EXPECT_EQ(reg.GetDataSize("insur"), 8);
  // A missing value gives size -1 and type rdUnknown rather than an exception.
  EXPECT_EQ(reg.GetDataSize("missing"), -1);
  // Deleting matches the name in any case; a second delete finds nothing.
  EXPECT_TRUE(reg.DeleteValue("INSUR"));
  EXPECT_FALSE(reg.DeleteValue("insur"));
  EXPECT_FALSE(reg.ValueExists("insur"));
}

TEST_F(TRegistryTest, ReadBinaryDataChecksTypeAndRoom) {
  putRaw("bin", kRegBinary, {0x01, 0xAB, 0x00});
  putRaw("qw", kRegQword, registryQwordData(5));
  putRaw("sz", kRegSz, registryStringData("x"));
  TRegistry& reg = productKey();

  std::array<std::uint8_t, 8> buffer{};
  // The buffer must hold the whole value: the three stored bytes fit a size of 3, and 3 is
  // returned.
  EXPECT_EQ(reg.ReadBinaryData("bin", buffer.data(), 3), 3);
  EXPECT_EQ(buffer[1], 0xAB);
  EXPECT_EQ(reg.ReadBinaryData("qw", buffer.data(), 8), 8);  // unknown types read as bytes
  // The QWORD's bytes are little-endian, so 5 is the first byte.
  EXPECT_EQ(buffer[0], 5);
  // A missing value reads zero bytes rather than throwing.
  EXPECT_EQ(reg.ReadBinaryData("missing", buffer.data(), 8), 0);
  // Two bytes are too few for the three stored, which throws the data-type message, as a string
  // value does.
  EXPECT_EQ(errorOf([&] { reg.ReadBinaryData("bin", buffer.data(), 2); }),
            "Invalid data type for 'bin'");
  EXPECT_EQ(errorOf([&] { reg.ReadBinaryData("sz", buffer.data(), 8); }),
            "Invalid data type for 'sz'");
  // A null buffer throws a separate get-data message.
  EXPECT_EQ(errorOf([&] { reg.ReadBinaryData("bin", nullptr, 8); }),
            "Failed to get data for 'bin'");
}

TEST_F(TRegistryTest, ReadValueAsTextRendersEveryType) {
  struct Case {
    std::string name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
    std::string plain;
    std::string prefixed;
  };
  // Plain text shows a DWORD in signed decimal and other data as comma-separated upper-case hex
  // bytes. The prefixed form puts dword: before upper-case hex, or hex: before the bytes.
  // 0xFFFFFFFF is -1 in plain form and sixteen F digits when prefixed, so it is widened as a
  // signed number before the hex is written. Strings look the same in both forms, and empty binary
  // data gives an empty string.
  const std::vector<Case> cases = {
      {"d255", kRegDword, registryDwordData(255), "255", "dword:000000FF"},
      {"dmax", kRegDword, registryDwordData(0xFFFFFFFF), "-1", "dword:FFFFFFFFFFFFFFFF"},
      {"dbig", kRegDword, registryDwordData(0x12345678), "305419896", "dword:12345678"},
      {"bin", kRegBinary, {0x01, 0xAB}, "01,AB", "hex:01,AB"},
      {"qw", kRegQword, registryQwordData(1), "01,00,00,00,00,00,00,00",
       "hex:01,00,00,00,00,00,00,00"},
      {"sz", kRegSz, registryStringData("Kelvra"), "Kelvra", "Kelvra"},
      {"ex", kRegExpandSz, registryStringData("%APPDATA%"), "%APPDATA%", "%APPDATA%"},
      {"none", kRegBinary, {}, "", ""},
  };
  for (const Case& c : cases) putRaw(c.name, c.type, c.data);
  TRegistry& reg = productKey();
  for (const Case& c : cases) {
    EXPECT_EQ(reg.ReadValueAsText(c.name, false), c.plain) << c.name;
    EXPECT_EQ(reg.ReadValueAsText(c.name, true), c.prefixed) << c.name;
  }
  // A missing value renders as an empty string, even with the prefix.
  EXPECT_EQ(reg.ReadValueAsText("missing", true), "");
}

TEST_F(TRegistryTest, GetKeyNamesHidesWow6432Node) {
  reg_.SetRootKey(RegistryHive::LocalMachine);
  ASSERT_TRUE(reg_.OpenKey("SOFTWARE\\Kelvra", true));
  // This path names Wow6432Node in different case, so the key is made inside it directly.
  ASSERT_TRUE(reg_.OpenKey("\\SOFTWARE\\wow6432NODE\\Kelvra 32", true));
  ASSERT_TRUE(reg_.OpenKey("\\SOFTWARE\\Zed", true));
  ASSERT_TRUE(reg_.OpenKey("\\SOFTWARE", false));
  // The stale entry shows that GetKeyNames replaces the list rather than adding to it.
  std::vector<std::string> names{"stale"};
  reg_.GetKeyNames(names);
  // The 64-bit listing leaves out Wow6432Node.
  EXPECT_EQ(names, (std::vector<std::string>{"Kelvra", "Zed"}));

  // A 32-bit object's SOFTWARE is Wow6432Node, so it lists only the key made there.
  TRegistry reg32(store_, true);
  reg32.SetRootKey(RegistryHive::LocalMachine);
  ASSERT_TRUE(reg32.OpenKeyReadOnly("SOFTWARE"));
  reg32.GetKeyNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"Kelvra 32"});

  reg32.CloseKey();
  // With no key open, the list comes back empty.
  reg32.GetKeyNames(names);
  EXPECT_TRUE(names.empty());
}

TEST_F(TRegistryTest, DeleteKeyRemovesTheTreeRelativeOrFromTheRoot) {
  // The root is HKCU by default.
  ASSERT_TRUE(reg_.OpenKey("Software\\Kelvra\\A\\B", true));
  ASSERT_TRUE(reg_.OpenKey("\\Software\\Kelvra", false));
  EXPECT_TRUE(reg_.DeleteKey("a"));  // relative to the open key
  EXPECT_FALSE(reg_.OpenKey("A", false));
  EXPECT_FALSE(reg_.DeleteKey(""));  // never the open key itself by an empty name
  // A lone backslash, naming the root, is refused as well.
  EXPECT_FALSE(reg_.DeleteKey("\\"));
  // An absolute path can delete the key that is open right now.
  EXPECT_TRUE(reg_.DeleteKey("\\Software\\Kelvra"));
  // The object still holds the deleted key: reads find nothing and writes throw.
  EXPECT_FALSE(reg_.ValueExists("x"));
  EXPECT_EQ(errorOf([&] { reg_.WriteString("x", "y"); }), "Failed to set data for 'x'");
  // Deleting again fails because the tree is gone.
  EXPECT_FALSE(reg_.DeleteKey("\\Software\\Kelvra"));
}

}  // namespace
}  // namespace kvr
