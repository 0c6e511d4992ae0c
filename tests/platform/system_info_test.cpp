/*
 * Tests how the platform layer reads a simulated Windows machine. TestMachine is built from
 * INI-style text whose sections set version, bitness, user name, failing shell folders,
 * environment values and helper programs, and it maps Windows paths onto host paths. Against that
 * machine the tests check version naming, WOW64 detection, special folders and their fall-backs,
 * and TAppFrame's data folders. They also cover version texts from generated PE images, URL
 * opening and the log writer. Several tests change the machine's files or registry between calls,
 * so the order of steps inside a test matters.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "pe_builder.h"
#include "platform/registry.h"
#include "platform/write_log_line.h"
#include "support/test_machine.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::TestMachine;

// Version 5.2 depends on product type and bitness: only a 64-bit workstation is named XP, and any
// other 5.2 gets the server name. Versions with no row, such as 5.3, 6.5 or 2.0, give an empty
// name.
TEST(SystemInfo, NamesWindowsVersions) {
  struct Case {
    WindowsVersion version;
    bool workstation;
    bool x64;
    const char* name;
  } cases[] = {
      {{3, 51, 1057}, true, false, "Windows NT"},
      {{4, 0, 1381}, true, false, "Windows NT"},
      {{5, 0, 2195}, true, false, "Windows 2000"},
      {{5, 1, 2600}, true, false, "Windows XP"},
      {{5, 2, 3790}, true, true, "Windows XP"},
      {{5, 2, 3790}, true, false, "Windows 2003 Server"},
      {{5, 2, 3790}, false, true, "Windows 2003 Server"},
      {{6, 0, 6002}, true, true, "Windows Vista"},
      {{6, 1, 7601}, true, true, "Windows 7"},
      {{6, 2, 9200}, true, true, "Windows 8"},
      {{6, 3, 9600}, true, true, "Windows 8"},
      {{6, 4, 9841}, true, true, "Windows 10"},
      {{10, 0, 19045}, true, true, "Windows 10"},
      {{10, 0, 21999}, true, true, "Windows 10"},
      {{10, 0, 22000}, true, true, "Windows 11"},
      {{11, 0, 0}, true, true, "Windows 11"},
      {{5, 3, 0}, true, true, ""},
      {{6, 5, 0}, true, true, ""},
      {{2, 0, 0}, true, true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windowsNameOf(c.version, c.workstation, c.x64), c.name)
        << c.version.major << "." << c.version.minor << "." << c.version.build;
  }

  // Windows 11 under a shim that reports 6.2.
  TestMachine shimmed("[Windows]\nVersion=10.0.22000\nReportedVersion=6.2.9200\n");
  // With true the real version 10.0.22000 is named; with false the reported 6.2.9200 is, so only
  // the second call sees the shim.
  EXPECT_EQ(GetWindowsName(*shimmed, true), "Windows 11");
  EXPECT_EQ(GetWindowsName(*shimmed, false), "Windows 8");
  EXPECT_EQ(GetTrueVersion(*shimmed).build, 22000);
}

TEST(SystemInfo, TellsWow64) {
  // Only a 32-bit process on a 64-bit system counts as WOW64; a 32-bit process on a 32-bit system
  // does not.
  EXPECT_TRUE(IsWow64(*TestMachine("[Windows]\nIs64Bit=1\nProcessIs32Bit=1\n")));
  EXPECT_FALSE(IsWow64(*TestMachine("[Windows]\nIs64Bit=1\nProcessIs32Bit=0\n")));
  EXPECT_FALSE(IsWow64(*TestMachine("[Windows]\nIs64Bit=0\nProcessIs32Bit=1\n")));
}

TEST(SystemInfo, SpecialFoldersFallBack) {
  // Each listed CSIDL makes the simulated shell fail, so GetSpecialFolder must use its fall-backs.
  const std::string failing = "[Shell]\nFailingFolders=26,28,35,38,40,43,46\n";
  // Each variable the fall-backs read is set but empty, so the last stage, the path built from
  // system drive and user, is reached.
  const std::string noEnvironment =
      "[Environment]\nAPPDATA=\nLOCALAPPDATA=\nProgramData=\nProgramFiles=\n"
      "ProgramFiles(x86)=\nUSERPROFILE=\nCommonProgramFiles=\nCommonProgramFiles(x86)=\n";
  const std::string xp = "Version=5.1.2600\n";
  const std::string os32 = "Is64Bit=0\n";
  struct Case {
    std::string windows;  // lines of [Windows]
    std::string rest;     // further sections
    // Special folder id: here 26 is roaming app data, 28 local app data, 35 common app data, 38
    // program files, 40 the profile and 43 common files.
    int csidl;
    std::string expected;
  } cases[] = {
      // The shell's answer.
      {"", "", 26, "C:\\Users\\tester\\AppData\\Roaming"},
      {"", "", 38, "C:\\Program Files (x86)"},
      // The shell fails: the environment, trimmed.
      {"", failing + "[Environment]\nAPPDATA= D:\\Roaming \n", 26, "D:\\Roaming"},
      {"", failing, 35, "C:\\ProgramData"},
      {"", failing, 38, "C:\\Program Files (x86)"},
      {"ProcessIs32Bit=0\n", failing, 38, "C:\\Program Files"},
      // Nor the environment: built from the system drive and the user.
      {"", failing + noEnvironment, 26, "C:\\Users\\tester\\AppData\\Roaming"},
      {"", failing + noEnvironment, 28, "C:\\Users\\tester\\AppData\\Local"},
      {"", failing + noEnvironment, 35, "C:\\ProgramData"},
      {"", failing + noEnvironment, 38, "C:\\Program Files (x86)"},
      {"", failing + noEnvironment, 40, "C:\\Users\\tester"},
      {"", failing + noEnvironment, 43, "C:\\Program Files (x86)\\Common Files"},
      {os32, failing + noEnvironment, 38, "C:\\Program Files"},
      {os32, failing + noEnvironment, 43, "C:\\Program Files\\Common Files"},
      {"Version=6.0.6002\n", failing + noEnvironment, 26, "C:\\Users\\tester\\AppData\\Roaming"},
      {xp, failing + noEnvironment, 26, "C:\\Documents and Settings\\tester\\Application Data"},
      {xp, failing + noEnvironment, 28,
       "C:\\Documents and Settings\\tester\\Local Settings\\Application Data"},
      {xp, failing + noEnvironment, 35, "C:\\Documents and Settings\\All Users\\Application Data"},
      {xp, failing + noEnvironment, 40, "C:\\Documents and Settings\\tester"},
      // Other CSIDLs have no fall-back.
      {"", failing, 46, ""},
  };
  for (const Case& c : cases) {
    // The windows lines are appended right after UserName=tester, so they land inside the
    // [Windows] section. The rest opens further sections.
    TestMachine m("[Windows]\nUserName=tester\n" + c.windows + c.rest);
    EXPECT_EQ(GetSpecialFolder(*m, c.csidl), c.expected)
        << c.windows << c.rest << " csidl " << c.csidl;
  }
  // A non-ASCII user name comes back unchanged.
  EXPECT_EQ(GetUserName(*TestMachine("[Windows]\nUserName=Zoë\n")), "Zoë");
}

TEST(SystemInfo, AppFrameFallsBackToTheRegistryThenToTheBuiltPath) {
  const std::string failing = "[Windows]\nUserName=tester\n[Shell]\nFailingFolders=26,35\n";
  {
    // On a default machine the shell answers for both folders.
    TestMachine m;
    TAppFrame frame(*m);
    EXPECT_EQ(frame.CommonAppData(), "C:\\ProgramData");
    EXPECT_EQ(frame.UserAppData(), "C:\\Users\\tester\\AppData\\Roaming");
    EXPECT_TRUE(frame.ProgramFolder().ends_with("\\"));
    // host maps the Windows path to the host. The program folder is the directory of the running
    // test executable, with a trailing backslash.
    EXPECT_EQ(m.host(frame.ProgramFolder() + "x"),
              fs::read_symlink("/proc/self/exe").parent_path() / "x");
  }
  {
    // CSIDLs 26 and 35 fail here, so TAppFrame turns to the Shell Folders values written below.
    TestMachine m(failing);
    fs::create_directories(m.host("C:\\Alt\\Common"));
    fs::create_directories(m.host("C:\\Alt\\Roaming"));
    const char* shellFolders =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    TRegistry registry(*m);
    registry.SetRootKey(RegistryHive::LocalMachine);
    ASSERT_TRUE(registry.OpenKey(shellFolders, true));
    // The trailing backslash written here is stripped on reading, as the check on CommonAppData
    // shows.
    registry.WriteString("Common AppData", "C:\\Alt\\Common\\");
    registry.SetRootKey(RegistryHive::CurrentUser);
    ASSERT_TRUE(registry.OpenKey(shellFolders, true));
    registry.WriteString("AppData", "C:\\Alt\\Roaming");

    TAppFrame fromRegistry(*m);
    EXPECT_EQ(fromRegistry.CommonAppData(), "C:\\Alt\\Common");
    EXPECT_EQ(fromRegistry.UserAppData(), "C:\\Alt\\Roaming");

    // A registry folder that does not exist: the built path.
    fs::remove_all(m.host("C:\\Alt"));
    // The registry values now name folders that do not exist, so the path built from system drive
    // and user is used, since that one exists.
    TAppFrame built(*m);
    EXPECT_EQ(built.CommonAppData(), "C:\\ProgramData");
    EXPECT_EQ(built.UserAppData(), "C:\\Users\\tester\\AppData\\Roaming");

    // Nothing exists: empty.
    fs::remove_all(m.host("C:\\ProgramData"));
    fs::remove_all(m.host("C:\\Users\\tester\\AppData\\Roaming"));
    // When neither the registry folder nor the built folder exists, the result is empty instead of
    // a path that is not there.
    TAppFrame none(*m);
    EXPECT_EQ(none.CommonAppData(), "");
    EXPECT_EQ(none.UserAppData(), "");
  }
  {
    // substr(10) drops the 10-character "[Windows]\n", so the user and shell lines join the
    // section already opened with the XP version.
    TestMachine xp("[Windows]\nVersion=5.1.2600\n" + failing.substr(10));
    EXPECT_EQ(TAppFrame(*xp).CommonAppData(),
              "C:\\Documents and Settings\\All Users\\Application Data");
  }
}

TEST(SystemInfo, ReadsFileVersionTexts) {
  TestMachine m;
  test::VersionFixture version;
  version.tables = {{"040904B0",
                     {{"CompanyName", "Kelvra Inc."},
                      {"FileVersion", "4.0.2.1"},
                      {"OriginalFilename", "KVR_Downloader.exe"},
                      {"ProductName", "Kelvra Screen Recorder"}}}};
  // One image carries a version resource with the 040904B0 string table; the other has no resource
  // at all.
  m.writeFile("C:\\Tools\\a.exe", test::buildPeImage(test::buildVersionResource(version)));
  m.writeFile("C:\\Tools\\plain.exe", test::buildPeImage(""));
  struct Case {
    const char* file;
    int kind;
    const char* expected;
  } cases[] = {
      {"C:\\Tools\\a.exe", fvFileVersion, "4.0.2.1"},
      {"c:\\tools\\A.EXE", fvCompanyName, "Kelvra Inc."},
      {"C:\\Tools\\a.exe", fvOriginalFileName, "KVR_Downloader.exe"},
      {"C:\\Tools\\a.exe", fvProductName, "Kelvra Screen Recorder"},
      {"C:\\Tools\\a.exe", fvComments, ""},
      {"C:\\Tools\\a.exe", fvWowVersion, ""},
      {"C:\\Tools\\a.exe", 11, ""},
      {"C:\\Tools\\plain.exe", fvFileVersion, "Unknown"},
      {"C:\\Tools\\missing.exe", fvFileVersion, "Unknown"},
      {"C:\\Tools", fvFileVersion, "Unknown"},
  };
  // Paths match case-insensitively, as the second row shows. A field absent from a present table,
  // fvWowVersion and kind 11 each give "". A file with no resource, a missing file or a directory
  // gives the passed default.
  for (const Case& c : cases) {
    EXPECT_EQ(GetFileVersionText(*m, c.file, c.kind, "Unknown"), c.expected)
        << c.file << " " << c.kind;
  }
}

// A machine whose URL opener and Internet Explorer record what they are given.
class OpenUrlTest : public ::testing::Test {
 protected:
  // The opener script appends its first argument as one line to opened.txt. With workingOpener
  // false, UrlOpener names a path that does not exist.
  std::unique_ptr<TestMachine> makeMachine(const std::string& windows, bool workingOpener = true) {
    const fs::path opener = openerDir_ / "opener.sh";
    test::writeFileBytes(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" +
                                     (openerDir_ / "opened.txt").string() + "'\n");
    // The script must be executable for the machine to run it.
    chmod(opener.c_str(), 0755);
    // The iexplore.exe script writes ie.tmp and then renames it to ie.txt, so the record appears
    // either whole or not at all.
    auto m = std::make_unique<TestMachine>(
        "[Windows]\nUserName=tester\n" + windows + "\n[Programs]\nUrlOpener=" +
        (workingOpener ? opener.string() : std::string("/no/such/opener")) + "\n");
    (*m).writeScript("C:\\Program Files (x86)\\Internet Explorer\\iexplore.exe",
                     "printf '%s\\n' \"$1\" > \"$KVR_PREFIX/ie.tmp\"\n"
                     "mv \"$KVR_PREFIX/ie.tmp\" \"$KVR_PREFIX/ie.txt\"\n");
    return m;
  }
  void addUninstallKey(TestMachine& m, const std::string& product) {
    TRegistry registry(*m);  // the 32-bit view, as this 32-bit process sees it
    registry.SetRootKey(RegistryHive::LocalMachine);
    ASSERT_TRUE(registry.OpenKey(
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product, true));
  }
  void registerExplorerAppPath(TestMachine& m) {
    TRegistry registry(*m);
    registry.SetRootKey(RegistryHive::LocalMachine);
    ASSERT_TRUE(registry.OpenKey(
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE", true));
    registry.WriteString("", "C:\\Program Files (x86)\\Internet Explorer\\iexplore.exe");
  }
  // What the browser was given, once the opener has run.
  std::string opened(TestMachine& m) {
    // Waiting for started openers means an empty result shows that none ran, not that one has not
    // finished yet.
    m->waitForUrlOpeners();
    return test::readFileBytes(openerDir_ / "opened.txt");
  }
  // What Internet Explorer was given; waits until it has written it.
  std::string explorerGot(TestMachine& m) {
    const fs::path record = m.prefix() / "ie.txt";
    while (!fs::exists(record)) usleep(1000);
    return test::readFileBytes(record);
  }

  test::TempDir openerDir_;
};

TEST_F(OpenUrlTest, RefusesEverythingButWebAddresses) {
  auto m = makeMachine("");
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "FILE://C:/x",
                          "C:\\Windows\\System32\\calc.exe", "", "ftp://example.com/"}) {
    // Only http and https pass. File, javascript and ftp URLs, bare paths and the empty string
    // return kShellAccessDenied before anything starts.
    EXPECT_EQ(OpenUrl(**m, url), kShellAccessDenied) << url;
  }
  EXPECT_EQ(opened(*m), "");
  EXPECT_FALSE(fs::exists(m->prefix() / "ie.txt"));
}

TEST_F(OpenUrlTest, OpensTheDefaultBrowser) {
  auto m = makeMachine("");
  // An uninstall key for an unrelated product leaves the default browser in use.
  addUninstallKey(*m, "SomethingElse");
  EXPECT_EQ(OpenUrl(**m, "https://kelvra.example/help"), kShellExecuteOk);
  EXPECT_EQ(opened(*m), "https://kelvra.example/help\n");
}

TEST_F(OpenUrlTest, UsesInternetExplorerWhenCertainProductsAreInstalled) {
  // Build 19045 with that product's uninstall key and an App Paths entry sends the URL to
  // iexplore.exe, and the default opener gets nothing.
  auto m = makeMachine("Version=10.0.19045");
  addUninstallKey(*m, "iSafe");
  registerExplorerAppPath(*m);
  EXPECT_EQ(OpenUrl(**m, "https://kelvra.example/"), kShellExecuteOk);
  EXPECT_EQ(explorerGot(*m), "https://kelvra.example/\n");
  EXPECT_EQ(opened(*m), "");

  // Before build 10586 the default browser is used all the same.
  auto old = makeMachine("Version=10.0.10240");
  // Build 10240 is below 10586, so the default browser is used despite the key.
  addUninstallKey(*old, "iSafe");
  EXPECT_EQ(OpenUrl(**old, "https://kelvra.example/"), kShellExecuteOk);
  EXPECT_EQ(opened(*old), "https://kelvra.example/\n");
}

TEST_F(OpenUrlTest, FallsBackToInternetExplorerWhenTheShellFails) {
  // The opener path does not exist, so the shell step fails and the iexplore.exe script receives
  // the URL.
  auto m = makeMachine("", false);
  EXPECT_EQ(OpenUrl(**m, "http://kelvra.example/a"), kShellExecuteOk);
  EXPECT_EQ(explorerGot(*m), "http://kelvra.example/a\n");

  // Without Internet Explorer the shell's error stays.
  auto bare = makeMachine("", false);
  fs::remove(bare->host("C:\\Program Files (x86)\\Internet Explorer\\iexplore.exe"));
  // Results of 32 or less are ShellExecute-style errors; with iexplore.exe removed, the shell's
  // error is returned.
  EXPECT_LE(OpenUrl(**bare, "http://kelvra.example/a"), 32);
}

TEST(WriteLogLine, AppendsToTheLogInTheCommonFolder) {
  constexpr std::string_view kSubFolder = "\\Orbolt\\VDXDownloader\\";
  TestMachine m;
  // A fixed time point makes the written timestamp independent of the clock.
  const auto time = std::chrono::sys_days{std::chrono::year{2024} / 5 / 6} + std::chrono::hours{7};
  writeLogLineIn(*m, kSubFolder, "FLastMD5: abc", "VDXInstaller_Downloader.log", time);
  writeLogLineIn(*m, kSubFolder, "=", "VDXInstaller_Downloader.log", time);
  const fs::path log =
      m.host("C:\\ProgramData\\Orbolt\\VDXDownloader\\VDXInstaller_Downloader.log");
  const std::string bytes = test::readFileBytes(log);
  ASSERT_GE(bytes.size(), 2u);
  // The file begins with the UTF-16LE byte-order mark FF FE.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  const std::vector<std::string> lines = splitLines(decodeText(bytes));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(" FLastMD5: abc")) << lines[0];
  // A line of just "=" is written as 31 equals signs with nothing in front.
  EXPECT_EQ(lines[1], std::string(31, '='));
  // The folder is the common app data folder joined with the sub folder, keeping its trailing
  // backslash.
  EXPECT_EQ(logFolderIn(*m, kSubFolder), "C:\\ProgramData\\Orbolt\\VDXDownloader\\");

  // Without a common folder nothing is written anywhere.
  TestMachine lost("[Windows]\nUserName=tester\n[Shell]\nFailingFolders=35\n");
  // CSIDL 35 fails and the built ProgramData is removed, so no common folder can be found.
  fs::remove_all(lost.host("C:\\ProgramData"));
  EXPECT_EQ(logFolderIn(*lost, kSubFolder), "");
  writeLogLineIn(*lost, kSubFolder, "lost", "VDXInstaller_Downloader.log");
  EXPECT_FALSE(fs::exists(lost.host("C:\\ProgramData")));
  // Nothing is created, neither the missing folder nor the sub folder joined to an empty base at
  // the drive root.
  EXPECT_FALSE(fs::exists(lost.host("C:\\Orbolt")));
}

}  // namespace
}  // namespace kvr
