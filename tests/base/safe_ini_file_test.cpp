/*
 * Tests TSafeIniFile, which loads its file once when built and keeps changes in memory. It saves
 * through writeFileAtomically on UpdateFile, or on destruction while changes are pending. It reads
 * UTF-16 in either byte order, UTF-8 with a mark, and mark-less text in a given code page, and
 * saves as UTF-16 LE with a mark. LoadError keeps the errno of the last load or save failure. A
 * file it could not read is never written, and a failed save leaves Modified set so a later call
 * or release retries. Write faults are injected through setAtomicWriteFaultForTesting.
 */
#include "base/safe_ini_file.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "ini_test_util.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

using test::asciiUtf16Be;
using test::asciiUtf16Le;
using test::readFileBytes;
using test::writeFileBytes;

// Clears the fault hook however a test ends.
struct FaultHookGuard {
  // The hook is set by a free function, so one left set would reach every later test; the empty
  // hook clears it.
  ~FaultHookGuard() { setAtomicWriteFaultForTesting({}); }
};

TEST(TSafeIniFile, ReadsEveryEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    unsigned codePage;
    std::string expectedValue;
  };
  // The blanks around the value must be trimmed whatever the encoding.
  const std::string text = "[Main]\r\nLanguage = Portuguese(PT-BR) \r\n";
  // The mark picks the decoding (FF FE, FE FF or EF BB BF); without one, the code page given to
  // the constructor decodes the bytes. Each value comes out as UTF-8.
  const Case cases[] = {
      {"utf-16 le", "\xFF\xFE" + asciiUtf16Le(text), 1252, "Portuguese(PT-BR)"},
      {"utf-16 be", "\xFE\xFF" + asciiUtf16Be(text), 1252, "Portuguese(PT-BR)"},
      {"utf-8", "\xEF\xBB\xBF[Main]\nLanguage=Portugu\xC3\xAAs\n", 1251, "Portugu\xC3\xAAs"},
      {"ansi 1252", "[Main]\r\nLanguage=Portugu\xEAs\r\n", 1252, "Portugu\xC3\xAAs"},
      {"ansi 1251", "[Main]\r\nLanguage=\xD0\xF3\xF1\xF1\xEA\xE8\xE9\r\n", 1251,
       "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9"},  // Русский
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    writeFileBytes(dir / "Main.ini", c.bytes);
    TSafeIniFile ini(dir / "Main.ini", c.codePage);
    EXPECT_EQ(ini.ReadString("main", "LANGUAGE", "none"), c.expectedValue) << c.name;
    // No load error and NeverSave false mean the file may be saved back.
    EXPECT_EQ(ini.LoadError(), 0) << c.name;
    EXPECT_FALSE(ini.NeverSave()) << c.name;
  }
}

TEST(TSafeIniFile, SavesTheExactForm) {
  test::TempDir dir;
  // The junk line before any section and the comment line do not survive a save, as the expected
  // bytes show.
  writeFileBytes(dir / "Main.ini", "junk before\r\n[Install]\r\n; note\r\nDesktop = 1\r\n");
  {
    TSafeIniFile ini(dir / "Main.ini");
    ini.WriteString("Main", "Language", "English");
    // "install" finds the existing [Install], and false is written as "0".
    ini.WriteBool("install", "Desktop", false);
    ini.WriteInteger("Install", "Count", -3);
    EXPECT_TRUE(ini.Modified());
  }  // release saves
  // The existing section keeps its place and the new one is appended after it.
  const std::string expected = "\xFF\xFE" + asciiUtf16Le(
                                                "[Install]\r\nDesktop=0\r\nCount=-3\r\n\r\n"
                                                "[Main]\r\nLanguage=English\r\n\r\n");
  EXPECT_EQ(readFileBytes(dir / "Main.ini"), expected);
}

TEST(TSafeIniFile, SavesNonAsciiAsUtf16) {
  test::TempDir dir;
  {
    TSafeIniFile ini(dir / "a.ini");
    ini.WriteString("s", "k", "\xD0\x96\xF0\x9F\x98\x80");  // Ж, 😀
  }
  // The character outside the basic plane takes two 16-bit units, a surrogate pair.
  EXPECT_EQ(readFileBytes(dir / "a.ini"), "\xFF\xFE" + asciiUtf16Le("[s]\r\nk=") +
                                              std::string("\x16\x04\x3D\xD8\x00\xDE", 6) +
                                              asciiUtf16Le("\r\n\r\n"));
}

TEST(TSafeIniFile, MissingFileInMissingFolderIsCreatedEmptyAtOnce) {
  test::TempDir dir;
  const auto path = dir.path() / "a" / "b" / "Main.ini";
  {
    // Construction alone creates the folders and an empty file, and reports no error.
    TSafeIniFile ini(path);
    EXPECT_EQ(ini.LoadError(), 0);
    EXPECT_FALSE(ini.NeverSave());
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(ini.ReadString("Main", "Language", "dflt"), "dflt");
  }
  EXPECT_EQ(std::filesystem::file_size(path), 0u);  // nothing written, nothing saved
}

TEST(TSafeIniFile, ReleaseWithoutChangesLeavesTheFileAlone) {
  test::TempDir dir;
  // The file is ANSI; with nothing changed it must not be rewritten as UTF-16.
  const std::string ansi =
      "[Main]\nLanguage=Fran\xE7"
      "ais\n";
  writeFileBytes(dir / "Main.ini", ansi);
  { TSafeIniFile ini(dir / "Main.ini"); }
  EXPECT_EQ(readFileBytes(dir / "Main.ini"), ansi);
}

TEST(TSafeIniFile, UnreadableFileIsNeverWritten) {
  // A folder where the file should be: as root nothing else makes a read fail.
  test::TempDir dir;
  const auto path = dir.path() / "Main.ini";
  std::filesystem::create_directory(path);
  {
    TSafeIniFile ini(path);
    EXPECT_TRUE(ini.NeverSave());
    // LoadError holds the errno value, EISDIR for a folder.
    EXPECT_EQ(ini.LoadError(), EISDIR);
    // Writes still work in memory even though the file will never be saved.
    ini.WriteString("Main", "Language", "English");
    EXPECT_EQ(ini.ReadString("Main", "Language", ""), "English");  // kept in memory
    // UpdateFile refuses because of NeverSave, and the change stays pending.
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_TRUE(ini.Modified());
  }
  // Release writes nothing either; the folder stays empty.
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_TRUE(std::filesystem::is_empty(path));
}

TEST(TSafeIniFile, FailedSaveKeepsModifiedAndTheOldFile) {
  FaultHookGuard guard;
  test::TempDir dir;
  const std::string original = "[Main]\r\nLanguage=German\r\n";
  writeFileBytes(dir / "Main.ini", original);
  // One round fails when the temporary file is created, the other just before it is renamed over
  // the target.
  for (AtomicWriteStep step : {AtomicWriteStep::kCreateTemporary, AtomicWriteStep::kBeforeRename}) {
    TSafeIniFile ini(dir / "Main.ini");
    ini.WriteString("Main", "Language", "English");
    // The hook is asked at each step, and an empty error lets that step go on.
    setAtomicWriteFaultForTesting([step](AtomicWriteStep at, const std::filesystem::path&) {
      return at == step ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
    });
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_TRUE(ini.Modified());
    // After a failed save LoadError holds the save's errno, here ENOSPC from the injected error.
    EXPECT_EQ(ini.LoadError(), ENOSPC);
    EXPECT_EQ(readFileBytes(dir / "Main.ini"), original);
    // Even a fault just before the rename cleans up the temporary file.
    EXPECT_EQ(test::countEntries(dir.path()), 1u) << "temporary file left behind";

    setAtomicWriteFaultForTesting({});
    // Modified was kept, so the retry writes; success resets LoadError to 0.
    EXPECT_TRUE(ini.UpdateFile());  // the next try succeeds
    EXPECT_FALSE(ini.Modified());
    EXPECT_EQ(ini.LoadError(), 0);
    EXPECT_EQ(TSafeIniFile(dir / "Main.ini").ReadString("Main", "Language", ""), "English");
    // Restores the original bytes for the next round.
    writeFileBytes(dir / "Main.ini", original);
  }
}

TEST(TSafeIniFile, ReleaseRetriesAFailedSave) {
  FaultHookGuard guard;
  test::TempDir dir;
  {
    TSafeIniFile ini(dir / "x.ini");
    ini.WriteString("s", "k", "v");
    // Every step fails with io_error.
    setAtomicWriteFaultForTesting([](AtomicWriteStep, const std::filesystem::path&) {
      return std::make_error_code(std::errc::io_error);
    });
    EXPECT_FALSE(ini.UpdateFile());
    // The hook is cleared before the block ends, so the destructor's retry of the pending change
    // succeeds.
    setAtomicWriteFaultForTesting({});
  }
  EXPECT_EQ(TSafeIniFile(dir / "x.ini").ReadString("s", "k", ""), "v");
}

TEST(TSafeIniFile, SaveKeepsPermissionBits) {
#if defined(_WIN32)
  GTEST_SKIP() << "access bits are POSIX's; a Windows file takes its access list from its folder";
#endif
  test::TempDir dir;
  const auto path = dir.path() / "ro.ini";
  writeFileBytes(path, "[s]\nk=1\n");
  // Even though the file is read-only, the save succeeds, and the mode carries over to the new
  // file.
  std::filesystem::permissions(path, std::filesystem::perms(0440));
  {
    TSafeIniFile ini(path);
    ini.WriteString("s", "k", "2");
    EXPECT_TRUE(ini.UpdateFile());
  }
  EXPECT_EQ(test::permissionBits(path), 0440u);
  EXPECT_EQ(TSafeIniFile(path).ReadString("s", "k", ""), "2");
}

TEST(TSafeIniFile, EraseSectionThenWriteAndDeleteKey) {
  test::TempDir dir;
  writeFileBytes(dir / "a.ini", "[one]\nx=1\n[two]\ny=2\n[three]\nz=3\n");
  {
    TSafeIniFile ini(dir / "a.ini");
    ini.WriteString("three", "z", "30");  // caches "three"
    ini.EraseSection("one");
    ini.WriteString("three", "w", "4");
    // "Y" matches "y" without case; [two] is left empty but kept.
    ini.DeleteKey("two", "Y");
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"two", "three"}));
    EXPECT_EQ(ini.ReadSection("three"), (std::vector<std::string>{"z", "w"}));
  }
  EXPECT_EQ(readFileBytes(dir / "a.ini"),
            "\xFF\xFE" + asciiUtf16Le("[two]\r\n\r\n[three]\r\nz=30\r\nw=4\r\n\r\n"));
}

TEST(TSafeIniFile, ReadIntegerAndReadBool) {
  // An empty path keeps the object in memory only.
  TSafeIniFile ini("");  // memory only
  ini.WriteString("s", "hex", "$1F");
  ini.WriteString("s", "bad", "yes");
  ini.WriteString("s", "zero", "0");
  // "$1F" is hex for 31.
  EXPECT_EQ(ini.ReadInteger("s", "hex", 0), 31);
  // A value that is not a number gives the default, as does a missing key.
  EXPECT_EQ(ini.ReadInteger("s", "bad", 5), 5);
  EXPECT_EQ(ini.ReadInteger("s", "missing", 6), 6);
  // ReadBool parses the value as an integer: "$1F" is nonzero and so true, "yes" falls back to the
  // default, and "0" is false.
  EXPECT_TRUE(ini.ReadBool("s", "hex", false));
  EXPECT_TRUE(ini.ReadBool("s", "bad", true));
  EXPECT_FALSE(ini.ReadBool("s", "bad", false));
  EXPECT_FALSE(ini.ReadBool("s", "zero", true));
  EXPECT_FALSE(ini.UpdateFile());  // no file to save to
}

}  // namespace
}  // namespace kvr
