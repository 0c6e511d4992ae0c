/*
 * Tests two INI classes. TIniFile goes to its file on every call, so it sees outside changes and
 * its writes are on disk at once. It writes UTF-16 LE with a byte-order mark, creates a missing
 * folder, and won't write over a path it cannot read. TExtIniFile holds text loaded from bytes or
 * a file, decodes mark-less bytes with the code page it was given, and never writes back.
 */
#include "base/ini_file.h"

#include <gtest/gtest.h>

#include "base/ext_ini_file.h"
#include "ini_test_util.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

using test::asciiUtf16Le;
using test::readFileBytes;
using test::writeFileBytes;

TEST(TIniFile, ReadsWhatIsOnDiskNow) {
  test::TempDir dir;
  const auto path = dir.path() / "dl-info.upt";
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Option", "MD5", "none"), "none");  // missing file reads as empty
  EXPECT_FALSE(std::filesystem::exists(path));                 // and reading creates nothing

  writeFileBytes(path, "[Option]\r\nURL = \"http://h/KVR_Setup.exe\"\r\nMD5='ab'\r\nQ=\"x'\r\n");
  // Blanks around "=" go, and a matching pair of double or single quotes around the value is
  // dropped.
  EXPECT_EQ(ini.ReadString("option", "url", ""), "http://h/KVR_Setup.exe");  // quotes dropped
  EXPECT_EQ(ini.ReadString("Option", "MD5", ""), "ab");
  EXPECT_EQ(ini.ReadString("Option", "Q", ""), "\"x'");  // not a pair
  // Rewriting the file between calls shows the same object picks up the new content.
  writeFileBytes(path, "[Option]\r\nMD5=cd\r\n");
  EXPECT_EQ(ini.ReadString("Option", "MD5", ""), "cd");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Option"}));
}

TEST(TIniFile, WritesKeyByKeyAndCreatesTheFolder) {
  test::TempDir dir;
  const auto path = dir.path() / "sub" / "KVR_Setup.exe.dat";
  TIniFile ini(path);
  EXPECT_TRUE(ini.WriteString("GLOBAL", "Size", "100"));
  EXPECT_TRUE(ini.WriteInteger("PART_0", "Pos", 0));
  EXPECT_TRUE(ini.WriteBool("PART_1", "Done", true));
  // EraseSection takes PART_0 out of the file at once, as the bytes below show.
  ini.EraseSection("PART_0");
  EXPECT_EQ(readFileBytes(path),
            "\xFF\xFE" + asciiUtf16Le("[GLOBAL]\r\nSize=100\r\n\r\n[PART_1]\r\nDone=1\r\n\r\n"));
  ini.DeleteKey("PART_1", "done");
  EXPECT_FALSE(ini.ValueExists("PART_1", "Done"));
  EXPECT_TRUE(ini.SectionExists("part_1"));
  // Another reader sees every write at once.
  EXPECT_EQ(TIniFile(path).ReadInteger("GLOBAL", "Size", 0), 100);
}

TEST(TIniFile, NeverOverwritesAFileItCannotRead) {
  test::TempDir dir;
  const auto path = dir.path() / "test.ini";
  // A folder at the file's path makes every read fail.
  std::filesystem::create_directory(path);
  TIniFile ini(path);
  // The write fails and the folder is left as it was.
  EXPECT_FALSE(ini.WriteString("Test", "k", "v"));
  EXPECT_EQ(ini.ReadString("Test", "k", "dflt"), "dflt");
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(TExtIniFile, LoadsFromBytesAndFilesAndReplacesContent) {
  // 1251 is the Windows code page used for bytes without a mark; values come out as UTF-8.
  TExtIniFile ini(1251);
  ini.LoadFromBytes("[KVR_M]\r\nM_Title=\xCF\xF0\xE8\xE2\xE5\xF2 %s\r\nnot a key\r\n");
  EXPECT_EQ(ini.ReadString("kvr_m", "m_title", ""),
            "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 %s");  // Привет %s
  // ReadSectionValues returns whole lines, including one with no "="; ReadSection returns only key
  // names.
  EXPECT_EQ(ini.ReadSectionValues("KVR_M"),
            (std::vector<std::string>{"M_Title=\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 %s",
                                      "not a key"}));
  EXPECT_EQ(ini.ReadSection("KVR_M"), (std::vector<std::string>{"M_Title"}));

  test::TempDir dir;
  writeFileBytes(dir / "English.lng",
                 "\xFF\xFE" + asciiUtf16Le("[Main]\r\nDisplayName=English\r\n"));
  // The UTF-16 LE file is read through its mark, despite the 1251 code page.
  EXPECT_TRUE(ini.LoadFromFile(dir / "English.lng"));
  EXPECT_FALSE(ini.SectionExists("KVR_M"));  // the earlier content is gone
  EXPECT_EQ(ini.ReadString("Main", "DisplayName", ""), "English");

  ini.WriteString("Main", "DisplayName", "Changed");  // memory only
  ini.EraseSection("Main");
  EXPECT_EQ(readFileBytes(dir / "English.lng"),
            "\xFF\xFE" + asciiUtf16Le("[Main]\r\nDisplayName=English\r\n"));

  // A failed load still clears what was loaded before.
  EXPECT_FALSE(ini.LoadFromFile(dir / "missing.lng"));
  EXPECT_TRUE(ini.ReadSections().empty());
}

}  // namespace
}  // namespace kvr
