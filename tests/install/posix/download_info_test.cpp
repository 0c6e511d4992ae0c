/*
 * Tests the downloader's file helpers: the built-in URLs, the four file names derived from a
 * download folder, and values read from the info, state and test files. The info file cases run in
 * a temporary host folder. MD5 and URL come only from an [Option] section, whose section and key
 * names are read without regard to case. The URL falls back to BuiltinSetupUrl unless it is an
 * http or https URL without blanks, and an overlong MD5 is cut to 64 characters. CheckSetupMD5
 * runs on a TestMachine and compares the old and new MD5 ignoring case; on a change it deletes the
 * setup file and logs three lines.
 */
#include "install/download_info.h"

#include <gtest/gtest.h>

#include <optional>

#include "../parts_fixture.h"

namespace kvr {
namespace {

using test::TestMachine;

// Kept in lower case, so that comparing it with its upper-case form tests case-insensitive
// matching.
const std::string kMd5 = "0123456789abcdef0123456789abcdef";
const std::string kUrl = "https://cdn.example.com/files/kvr_setup_4.0.exe";

TEST(DownloadInfoUrls, AreBuiltFromTheBuiltInHosts) {
  EXPECT_EQ(DownloadInfoRemoteUrl(), "http://update.kelvra.com/infofiles/kvr/rmd/dl-info.upt");
  EXPECT_EQ(BuiltinSetupUrl(), "https://download.kelvra.com/dl/kelvra-screen-recorder-setup.exe");
}

TEST(DownloadFilesOfAFolder, AreTheSetupItsStateFileTheInfoFileAndTheTestFile) {
  const DownloadFiles files = downloadFiles("C:\\ProgramData\\Kelvra Screen Recorder\\Downloader");
  EXPECT_EQ(files.setupFile, "C:\\ProgramData\\Kelvra Screen Recorder\\Downloader\\KVR_Setup.exe");
  EXPECT_EQ(files.stateFile,
            "C:\\ProgramData\\Kelvra Screen Recorder\\Downloader\\KVR_Setup.exe.dat");
  EXPECT_EQ(files.infoFile,
            "C:\\ProgramData\\Kelvra Screen Recorder\\Downloader\\dl-info-kvrnew.upt");
  EXPECT_EQ(files.testFile, "C:\\ProgramData\\Kelvra Screen Recorder\\Downloader\\test.ini");
}

struct InfoFileCase {
  const char* name;
  std::optional<std::string> bytes;  // nullopt: no file
  std::string md5;
  std::string url;  // empty: the built-in URL
};

// Tests are named after the case; its bytes say nothing.
void PrintTo(const InfoFileCase& c, std::ostream* os) {
  *os << c.name;
}

class InfoFile : public testing::TestWithParam<InfoFileCase> {};

// The bytes are written unchanged, so the UTF-16 and HTML cases test how the reader decodes files
// and finds sections.
TEST_P(InfoFile, GivesTheMd5AndTheUrlOrTheirDefaults) {
  const InfoFileCase& c = GetParam();
  test::TempDir dir;
  const auto file = dir / "dl-info-kvrnew.upt";
  if (c.bytes) test::writeFileBytes(file, *c.bytes);
  EXPECT_EQ(ReadDownloadInfoMD5(file), c.md5);
  EXPECT_EQ(ReadDownloadInfoUrl(file), c.url.empty() ? BuiltinSetupUrl() : c.url);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InfoFile,
    testing::Values(
        InfoFileCase{"Missing", std::nullopt, "", ""},
        InfoFileCase{"Both", "[Option]\r\nMD5=" + kMd5 + "\r\nURL=" + kUrl + "\r\n", kMd5, kUrl},
        InfoFileCase{"UpperCaseMd5KeptAsItIs", "[option]\nmd5=0123456789ABCDEF0123456789ABCDEF\n",
                     "0123456789ABCDEF0123456789ABCDEF", ""},
        InfoFileCase{"NoUrlKey", "[Option]\nMD5=" + kMd5 + "\n", kMd5, ""},
        InfoFileCase{"EmptyUrl", "[Option]\nURL=\nMD5=" + kMd5 + "\n", kMd5, ""},
        InfoFileCase{"UrlThatIsNotHttp", "[Option]\nURL=file:///etc/passwd\n", "", ""},
        InfoFileCase{"UrlWithABlank", "[Option]\nURL=https://a.example.com/x y.exe\n", "", ""},
        InfoFileCase{"HttpUrlIsTaken", "[Option]\nURL=http://a.example.com/s.exe\n", "",
                     "http://a.example.com/s.exe"},
        InfoFileCase{"OtherSection", "[Other]\nMD5=" + kMd5 + "\nURL=" + kUrl + "\n", "", ""},
        InfoFileCase{"HtmlErrorPage",
                     "<html><head><title>404 Not Found</title></head>\n<body>MD5=" + kMd5 +
                         "</body></html>\n",
                     "", ""},
        InfoFileCase{"Utf16WithByteOrderMark",
                     encodeUtf16LeFile("[Option]\nMD5=" + kMd5 + "\nURL=" + kUrl + "\n"), kMd5,
                     kUrl},
        InfoFileCase{"GarbageMd5IsCutNotDropped", "[Option]\nMD5=" + std::string(100, 'z') + "\n",
                     std::string(64, 'z'), ""}),
    [](const testing::TestParamInfo<InfoFileCase>& info) { return std::string(info.param.name); });

// Only DownloadConfigMD5 in [GLOBAL] counts; the same key in another section, a missing file or a
// folder at the path all give an empty string.
TEST(ReadLastMD5, IsTheStateFilesDownloadConfigMd5OrEmpty) {
  test::TempDir dir;
  EXPECT_EQ(ReadLastMD5(dir / "missing.dat"), "");
  test::writeFileBytes(dir / "a.dat", "[GLOBAL]\nURL=x\nDownloadConfigMD5=" + kMd5 + "\n");
  EXPECT_EQ(ReadLastMD5(dir / "a.dat"), kMd5);
  test::writeFileBytes(dir / "b.dat", "[GLOBAL]\nURL=x\n[PART_0]\nDownloadConfigMD5=x\n");
  EXPECT_EQ(ReadLastMD5(dir / "b.dat"), "");
  EXPECT_EQ(ReadLastMD5(dir.path()), "");  // a folder in its place
}

// TestValueUsable needs at least two characters, counted as characters rather than bytes, so a
// two-byte sequence beyond ASCII counts once.
TEST(TestFile, ValuesCountFromTwoCharacters) {
  test::TempDir dir;
  const auto file = dir / "test.ini";
  EXPECT_EQ(ReadTestValue(file, kTestKvrUrlKey), "");
  test::writeFileBytes(file, "[Test]\nKVR_URL=x\nSPT_URL=http://127.0.0.1:8080/dl-info.upt\n");
  EXPECT_EQ(ReadTestValue(file, kTestKvrUrlKey), "x");
  // A one-character value such as "x" is read but is not usable.
  EXPECT_FALSE(TestValueUsable(ReadTestValue(file, kTestKvrUrlKey)));
  EXPECT_TRUE(TestValueUsable(ReadTestValue(file, kTestSptUrlKey)));
  EXPECT_EQ(ReadTestValue(file, kTestMd5Key), "");
  EXPECT_FALSE(TestValueUsable(""));
  EXPECT_TRUE(TestValueUsable("ab"));
  // Two characters, one of them beyond ASCII.
  EXPECT_TRUE(TestValueUsable("\xC3\xA9x"));
  EXPECT_FALSE(TestValueUsable("\xC3\xA9"));
}

// Members initialise in declaration order, so files is built from folder; both hold Windows paths
// inside the TestMachine.
class CheckSetupMd5 : public testing::Test {
 protected:
  const std::string folder = "C:\\ProgramData\\Kelvra Screen Recorder\\Downloader\\";
  const DownloadFiles files = downloadFiles(folder);
  TestMachine machine;
};

TEST_F(CheckSetupMd5, EqualTextsIgnoringCaseKeepTheSetupForResuming) {
  machine.writeFile(files.setupFile, "partial");
  machine.writeFile(files.stateFile, "[GLOBAL]\n");
  // The second MD5 is the first one in upper case; they match, so the partial setup and its state
  // file remain and nothing is logged.
  EXPECT_TRUE(CheckSetupMD5(*machine, kMd5, toUpper(kMd5), files.setupFile));
  EXPECT_TRUE(test::exists(machine, files.setupFile));
  EXPECT_TRUE(test::exists(machine, files.stateFile));
  EXPECT_TRUE(test::logMessages(*machine).empty());
}

TEST_F(CheckSetupMd5, AChangedMd5DeletesTheSetupAndLogsThreeLines) {
  machine.writeFile(files.setupFile, "partial");
  machine.writeFile(files.stateFile, "[GLOBAL]\n");
  const std::string newMd5 = "ffffffffffffffffffffffffffffffff";
  // Returns false because the MD5 changed.
  EXPECT_FALSE(CheckSetupMD5(*machine, kMd5, newMd5, files.setupFile));
  EXPECT_FALSE(test::exists(machine, files.setupFile));
  // The downloader discards a state file without its target.
  EXPECT_TRUE(test::exists(machine, files.stateFile));
  EXPECT_EQ(test::logMessages(*machine),
            (std::vector<std::string>{"LastMD5: " + kMd5, "CurrMD5: " + newMd5,
                                      "Delete setup file: " + files.setupFile}));
}

TEST_F(CheckSetupMd5, NoEarlierRunLogsButHasNothingToDelete) {
  // An empty last MD5 still counts as a change: three lines are logged even though there is no
  // setup file to delete.
  EXPECT_FALSE(CheckSetupMD5(*machine, "", kMd5, files.setupFile));
  EXPECT_EQ(test::logMessages(*machine).size(), 3u);
  EXPECT_FALSE(test::exists(machine, files.setupFile));
}

TEST_F(CheckSetupMd5, DeleteDownloadFilesLeavesOnlyOtherFiles) {
  // test.ini is written as well, to show that deleting the download files keeps it.
  for (const std::string& file : {files.setupFile, files.stateFile, files.infoFile, files.testFile})
    machine.writeFile(file, "x");
  DeleteDownloadFiles(*machine, folder);
  EXPECT_FALSE(test::exists(machine, files.setupFile));
  EXPECT_FALSE(test::exists(machine, files.stateFile));
  EXPECT_FALSE(test::exists(machine, files.infoFile));
  EXPECT_TRUE(test::exists(machine, files.testFile));
  DeleteDownloadFiles(*machine, folder);  // nothing left to delete: no error
}

}  // namespace
}  // namespace kvr
