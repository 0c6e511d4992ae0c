/*
 * Tests PosixMachine, the emulated Windows machine that lives in a host prefix folder. Most tests
 * use a TestMachine built from machine.ini text and check the settings, folders, path mapping and
 * shell links it answers. Other tests open prefixes directly to check what is created and what is
 * refused. The prefix may be empty or hold a broken machine.ini, in which case defaults apply. The
 * final test checks where the default prefix comes from in the environment.
 */
#include "platform/posix/machine_posix.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/ini_document.h"
#include "platform/registry.h"
#include "support/test_machine.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::TestMachine;

// A first open writes machine.ini, the registry database and the drive_c folder tree for the
// default user.
TEST(PosixMachine, CreatesADefaultMachineOnFirstUse) {
  TestMachine m("");  // no machine.ini at all
  const std::string user = m->userName();
  ASSERT_FALSE(user.empty());
  EXPECT_TRUE(fs::exists(m.prefix() / "machine.ini"));
  EXPECT_TRUE(fs::exists(m.prefix() / "registry.db"));
  for (const std::string& folder : std::vector<std::string>{
           "Windows/System32", "Windows/SysWOW64", "Windows/Temp", "Program Files",
           "Program Files (x86)/Common Files", "ProgramData", "Users/Public/Desktop",
           "Users/" + user + "/AppData/Roaming", "Users/" + user + "/AppData/Local/Temp",
           "Users/" + user + "/Desktop"}) {
    EXPECT_TRUE(fs::is_directory(m.prefix() / "drive_c" / folder)) << folder;
  }

  // The defaults are Windows 10 build 19045, with the reported version equal to the true one.
  EXPECT_EQ(m->trueVersion().major, 10);
  EXPECT_EQ(m->trueVersion().build, 19045);
  EXPECT_EQ(m->reportedVersion().build, 19045);
  EXPECT_TRUE(m->is64BitOs());
  // The default is a 32-bit process on a 64-bit OS, which is why AnswersFolders expects SysWOW64
  // as the system folder.
  EXPECT_TRUE(m->processIs32Bit());
  EXPECT_TRUE(m->elevated());
  EXPECT_EQ(m->userUiLanguage(), 0x0409);
  EXPECT_EQ(m->systemLocale(), 0x0409u);
  EXPECT_EQ(m->userLocaleName(), "en-US");
  EXPECT_EQ(m->ansiCodePage(), 1252);
  // The default drives are C and Z.
  EXPECT_EQ(m->drives(), (std::vector<char>{'C', 'Z'}));
  EXPECT_FALSE(m->proxy().enabled);
  EXPECT_TRUE(m->hostsMap().empty());
  EXPECT_TRUE(m->extraCaBundle().empty());

  // The written file reads back as the same machine, and the registry knows the folders.
  auto reopened = PosixMachine::open(m.prefix());
  EXPECT_EQ(reopened->userName(), user);
  // Shell folder 26 resolves the same through the reopened machine, so the written ini carries the
  // user and layout.
  EXPECT_EQ(reopened->shellFolder(26), m->shellFolder(26));
  // Reads the registry that the first open populated, through the machine it belongs to.
  TRegistry registry(*m, kKeyRead);
  registry.SetRootKey(RegistryHive::LocalMachine);
  ASSERT_TRUE(registry.OpenKeyReadOnly(
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"));
  EXPECT_EQ(registry.ReadString("Common AppData"), "C:\\ProgramData");
}

TEST(PosixMachine, ReadsEverySetting) {
  TestMachine m(
      "[Windows]\nVersion=10.0.22631\nReportedVersion=6.2.9200\nIs64Bit=1\nProcessIs32Bit=0\n"
      "Elevated=0\nUserName=Zoë\nWorkstation=0\n"
      "[Locale]\nUserUILanguage=0x0416\nSystemUILanguage=1046\nUserLocale=0x0416\n"
      "SystemLocale=0x0409\nLocaleName=pt-BR\nAnsiCodePage=1252\n"
      "[Drives]\nD=drive_d,removable,12345\nz=\n"
      "[Hosts]\nUpdate.Example.com:443=127.0.0.1:8443\nstats.example.com=127.0.0.1\n"
      "[Network]\nProxyEnabled=1\nProxyServer=http=1.2.3.4:8080\nProxyBypass=<local>\n"
      "ExtraCaBundle=ca.pem\n"
      "[Environment]\nappdata=D:\\Roaming\nLOCALAPPDATA=\n"
      "[Shell]\nFailingFolders=26, 35;38\n");
  // Version=10.0.22631 sets the true version, while ReportedVersion overrides what is reported,
  // here 6.2.
  EXPECT_EQ(m->trueVersion().build, 22631);
  EXPECT_EQ(m->reportedVersion().major, 6);
  EXPECT_EQ(m->reportedVersion().minor, 2);
  EXPECT_FALSE(m->processIs32Bit());
  EXPECT_FALSE(m->elevated());
  EXPECT_FALSE(m->isWorkstation());
  EXPECT_EQ(m->userName(), "Zoë");
  // The user profile folders are created under the configured name, including its non-ASCII
  // letter.
  EXPECT_TRUE(fs::is_directory(m.prefix() / "drive_c/Users/Zoë/AppData/Roaming"));
  EXPECT_EQ(m->userUiLanguage(), 0x0416);
  // SystemUILanguage is given in decimal: 1046 is 0x0416, so both number forms parse.
  EXPECT_EQ(m->systemUiLanguage(), 0x0416);
  EXPECT_EQ(m->systemLocale(), 0x0409u);
  EXPECT_EQ(m->userLocaleName(), "pt-BR");

  // The lowercase "z=" line with no value removes drive Z, and D is added from its line.
  EXPECT_EQ(m->drives(), (std::vector<char>{'C', 'D'}));
  EXPECT_EQ(m->driveType('d'), DriveType::Removable);
  EXPECT_EQ(m->driveType('Z'), DriveType::NoRootDir);
  // A D: drive line reads as folder, type, free bytes, so any path on D: reports 12345 free bytes.
  EXPECT_EQ(m->freeBytes("D:\\any\\folder"), 12345u);
  EXPECT_TRUE(fs::is_directory(m.prefix() / "drive_d"));

  // Host keys match case-insensitively, and a key with a port applies only to that port.
  EXPECT_EQ(m->resolveHost("update.example.COM", 443), "127.0.0.1:8443");
  // The same host on port 80 has no entry, because the mapping was bound to port 443.
  EXPECT_EQ(m->resolveHost("update.example.com", 80), std::nullopt);
  // An entry without a port applies to every port and keeps the port asked for, so 8080 is
  // appended to the mapped address.
  EXPECT_EQ(m->resolveHost("stats.example.com", 8080), "127.0.0.1:8080");
  EXPECT_EQ(m->hostsMap().size(), 2u);

  EXPECT_TRUE(m->proxy().enabled);
  // Only the first '=' splits the line, so a server value containing '=' stays whole.
  EXPECT_EQ(m->proxy().server, "http=1.2.3.4:8080");
  EXPECT_EQ(m->proxy().bypass, "<local>");
  // A relative CA bundle path is taken relative to the prefix.
  EXPECT_EQ(m->extraCaBundle(), m.prefix() / "ca.pem");

  // Environment names match case-insensitively in both the ini and the lookup.
  EXPECT_EQ(m->environment("APPDATA"), "D:\\Roaming");
  // An empty value overrides the built-in LOCALAPPDATA with an empty string rather than removing
  // the override.
  EXPECT_EQ(m->environment("LocalAppData"), "");
  // A 64-bit process sees the native program folder.
  EXPECT_EQ(m->environment("ProgramFiles"), "C:\\Program Files");
  // The x86 program folder is still reported, because the OS is 64-bit.
  EXPECT_EQ(m->environment("programfiles(x86)"), "C:\\Program Files (x86)");
  // FailingFolders accepts commas, spaces and semicolons, so 26, 35 and 38 all fail.
  EXPECT_EQ(m->shellFolder(38), "");
  // A flag bit above the folder id does not get past a configured failure for folder 26.
  EXPECT_EQ(m->shellFolder(26 | 0x8000), "");
  // Folders not on the failing list still answer from the user profile.
  EXPECT_EQ(m->shellFolder(28), "C:\\Users\\Zoë\\AppData\\Local");
}

// Writes a config as machine.ini text and parses it back, checking that every field survives the
// round trip.
TEST(PosixMachine, ConfigTextRoundTrips) {
  MachineConfig config = defaultMachineConfig();
  config.version = {6, 1, 7601};
  config.reportedVersion = WindowsVersion{6, 0, 6000};
  config.workstation = false;
  config.is64BitOs = false;
  config.elevated = false;
  config.userName = "Zoë";
  config.userUiLanguage = 0x0416;
  config.systemLocale = 0x0411;
  config.userLocaleName = "pt-BR";
  config.ansiCodePage = 932;
  // The folder contains a comma, the same character that separates drive fields, so it tests that
  // the text form escapes it.
  config.drives.push_back({'E', "/media/usb,stick", DriveType::Removable, 42});
  config.hosts["update.example.com:443"] = "127.0.0.1:8443";
  config.proxy = {true, "http=1.2.3.4:8080;https=1.2.3.4:8443", "<local>"};
  config.extraCaBundle = "/tmp/ca.pem";
  config.peRunner = "wine64";
  config.urlOpener = "/usr/bin/true";
  config.environment["APPDATA"] = "D:\\Roaming";
  config.failingShellFolders = {26, 35};

  IniDocument ini;
  ini.parse(machineConfigText(config));
  const MachineConfig back = parseMachineConfig(ini);
  EXPECT_EQ(formatWindowsVersion(back.version), "6.1.7601");
  ASSERT_TRUE(back.reportedVersion);
  EXPECT_EQ(formatWindowsVersion(*back.reportedVersion), "6.0.6000");
  EXPECT_FALSE(back.workstation);
  EXPECT_FALSE(back.is64BitOs);
  EXPECT_FALSE(back.elevated);
  EXPECT_EQ(back.userName, "Zoë");
  EXPECT_EQ(back.userUiLanguage, 0x0416);
  EXPECT_EQ(back.systemLocale, 0x0411u);
  EXPECT_EQ(back.userLocaleName, "pt-BR");
  EXPECT_EQ(back.ansiCodePage, 932);
  // Drive E is expected at index 1, between the default C and Z.
  ASSERT_EQ(back.drives.size(), 3u);
  EXPECT_EQ(back.drives[1].letter, 'E');
  EXPECT_EQ(back.drives[1].folder, "/media/usb,stick");
  EXPECT_EQ(back.drives[1].type, DriveType::Removable);
  EXPECT_EQ(back.drives[1].freeBytes, 42u);
  EXPECT_EQ(back.hosts, config.hosts);
  EXPECT_TRUE(back.proxy.enabled);
  EXPECT_EQ(back.proxy.server, config.proxy.server);
  EXPECT_EQ(back.proxy.bypass, "<local>");
  EXPECT_EQ(back.extraCaBundle, "/tmp/ca.pem");
  EXPECT_EQ(back.peRunner, "wine64");
  EXPECT_EQ(back.urlOpener, "/usr/bin/true");
  // Environment names come back lowercased, so the lookup uses "appdata".
  EXPECT_EQ(back.environment.at("appdata"), "D:\\Roaming");
  EXPECT_EQ(back.failingShellFolders, config.failingShellFolders);
}

// Each malformed value is ignored on its own, and the default stays in place.
TEST(PosixMachine, MalformedSettingsKeepTheirDefaults) {
  TestMachine m(
      "[Windows]\nVersion=ten\nReportedVersion=1.2\nUserName=a\\b\n"
      "[Locale]\nUserUILanguage=0x10409\nAnsiCodePage=lots\n"
      "[Drives]\nC=drive_c,floppy-ish\nQ=,fixed\n");
  // "ten" is not a version, and a two-part ReportedVersion is rejected too, so the reported
  // version falls back to the true default.
  EXPECT_EQ(m->trueVersion().build, 19045);
  EXPECT_EQ(m->reportedVersion().build, 19045);
  // A user name containing a backslash is refused, since it would be used in folder paths.
  EXPECT_NE(m->userName(), "a\\b");
  // 0x10409 does not fit in 16 bits, so it is rejected.
  EXPECT_EQ(m->userUiLanguage(), 0x0409);
  EXPECT_EQ(m->ansiCodePage(), 1252);
  // A drive line with an unknown type or an empty folder is dropped, leaving the default C and Z.
  EXPECT_EQ(m->drives(), (std::vector<char>{'C', 'Z'}));
}

// A prefix that is a regular file cannot hold a machine, so opening it throws.
TEST(PosixMachine, RefusesAnUnusablePrefix) {
  test::TempDir dir;
  test::writeFileBytes(dir / "file", "x");
  EXPECT_THROW(PosixMachine::open(dir / "file"), std::runtime_error);
}

// A machine writes only inside its prefix: without a system drive C: there, opening it fails
// with one clear reason before anything is created, and Z:-style host folders stay untouched.
TEST(PosixMachine, RefusesASystemDriveOutsideThePrefix) {
  struct Case {
    const char* name;
    std::string drives;         // [Drives] lines; "<outside>" stands for the outside folder
    const char* symlinkDriveC;  // drive_c in the prefix is a link to this ("<outside>" too)
    const char* reason;
  };
  const Case cases[] = {
      {"C removed, Z elsewhere", "C=\nZ=<outside>,fixed\n", nullptr, "names no C: drive"},
      {"C removed, only removable", "C=\nZ=\nD=drive_d,removable\n", nullptr, "names no C: drive"},
      {"C on the host root", "C=/,fixed\n", nullptr, "host's root"},
      {"C absolute elsewhere", "C=<outside>,fixed\n", nullptr, "outside"},
      {"C climbing out", "C=../outside,fixed\n", nullptr, "outside"},
      {"drive_c links to the root", "", "/", "host's root"},
      {"drive_c links elsewhere", "", "<outside>", "outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir root;
    const fs::path prefix = root / "prefix";
    const fs::path outside = root / "outside";
    fs::create_directories(prefix);
    fs::create_directories(outside);
    auto place = [&](std::string text) {
      // Replaces every "<outside>" placeholder; 9 is that placeholder's length.
      for (std::size_t at; (at = text.find("<outside>")) != std::string::npos;) {
        text.replace(at, 9, outside.string());
      }
      return text;
    };
    test::writeFileBytes(prefix / "machine.ini", "[Drives]\n" + place(c.drives));
    if (c.symlinkDriveC) fs::create_directory_symlink(place(c.symlinkDriveC), prefix / "drive_c");

    try {
      PosixMachine::open(prefix);
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& error) {
      // Each case must fail with its own reason in the message, and the message must be a single
      // line.
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
      EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
    }
    // Nothing is written outside, no registry is made, and root still holds only prefix and
    // outside.
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(prefix / "registry.db"));
    EXPECT_EQ(std::distance(fs::directory_iterator(root.path()), fs::directory_iterator()), 2);
  }
}

// Drive folders that resolve outside the prefix are skipped, but the machine still opens and
// populates C:.
TEST(PosixMachine, CreatesNoDriveFolderOutsideThePrefix) {
  test::TempDir root;
  test::writeFileBytes(root / "prefix/machine.ini", "[Drives]\nD=../escaped,fixed\nE=" +
                                                        (root / "absent").string() + ",fixed\n");
  auto m = PosixMachine::open(root / "prefix");
  EXPECT_TRUE(fs::is_directory(root / "prefix/drive_c/Windows"));
  EXPECT_FALSE(fs::exists(root / "escaped"));
  EXPECT_FALSE(fs::exists(root / "absent"));
}

// Windows paths map onto host paths through the drive table, and the host paths map back.
TEST(PosixMachine, MapsWindowsPathsOntoTheDrives) {
  TestMachine m;
  const fs::path c = m.prefix() / "drive_c";
  fs::create_directories(c / "Program Files (x86)" / "Kelvra");
  test::writeFileBytes(c / "Program Files (x86)" / "Kelvra" / "Setup.EXE", "x");

  struct Case {
    const char* windows;
    fs::path host;
  } cases[] = {
      {"C:\\", c},
      {"c:\\program files (X86)\\KELVRA\\setup.exe", c / "Program Files (x86)/Kelvra/Setup.EXE"},
      {"C:/Program Files (x86)/Kelvra/", c / "Program Files (x86)/Kelvra"},
      {"C:\\Program Files (x86)\\Kelvra\\new\\deeper", c / "Program Files (x86)/Kelvra/new/deeper"},
      {"C:\\..\\..\\Windows\\.\\System32", c / "Windows/System32"},
      {"\\\\?\\C:\\Windows", c / "Windows"},
      {"Z:\\etc\\hostname", "/etc/hostname"},
      {"dir\\file.txt", "dir/file.txt"},
      {"\\\\server\\share\\x", ""},
      {"Q:\\x", ""},
      {"", ""},
  };
  // Name matching ignores case but returns the on-disk casing. A trailing slash is dropped, and
  // missing folders are kept as written. ".." stops at the drive root, and the "\\?\" prefix is
  // removed. Z: is the host root, and a relative path just swaps its separators. UNC paths,
  // unknown drives and the empty path give an empty result.
  for (const Case& k : cases) EXPECT_EQ(m.host(k.windows), k.host) << k.windows;

  EXPECT_EQ(m->windowsPath(c / "Windows" / "Temp"), "C:\\Windows\\Temp");
  EXPECT_EQ(m->windowsPath(c), "C:\\");
  EXPECT_EQ(m->windowsPath("/usr/bin/env"), "Z:\\usr\\bin\\env");
  // The ".." in the host path is resolved before the prefix is matched.
  EXPECT_EQ(m->windowsPath(c / ".." / "drive_c" / "x"), "C:\\x");
  // Every host path has a Windows form that maps back to it.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  // The running test binary has a Windows name, and that name maps back to the binary.
  EXPECT_EQ(m.host(m->programFile()), self);
}

TEST(PosixMachine, AnswersFolders) {
  TestMachine m;
  EXPECT_EQ(m->windowsFolder(), "C:\\Windows");
  // The default process is 32-bit on a 64-bit OS, so the system folder is SysWOW64.
  EXPECT_EQ(m->systemFolder(), "C:\\Windows\\SysWOW64");
  EXPECT_EQ(m->tempFolder(), "C:\\Users\\tester\\AppData\\Local\\Temp\\");
  EXPECT_EQ(m->shellFolder(35), "C:\\ProgramData");
  EXPECT_EQ(m->shellFolder(38), "C:\\Program Files (x86)");
  // Folders 38 and 42 both give the x86 program folder for a 32-bit process.
  EXPECT_EQ(m->shellFolder(42), "C:\\Program Files (x86)");
  EXPECT_EQ(m->shellFolder(0x10), "C:\\Users\\tester\\Desktop");
  EXPECT_EQ(m->shellFolder(0x7F), "");  // unknown to the shell
  // No creation: a folder that is gone has no answer.
  fs::remove_all(m.host("C:\\Users\\tester\\Documents"));
  // Folder 5 is gone from disk, so it has no answer instead of being recreated.
  EXPECT_EQ(m->shellFolder(5), "");
  ASSERT_TRUE(m->freeBytes("C:\\Windows"));
  // A path that does not exist yet still reports the free space of its drive.
  EXPECT_GT(*m->freeBytes("C:\\not\\there\\yet"), 0u);
  EXPECT_EQ(m->freeBytes("Q:\\"), std::nullopt);

  TestMachine blankTemp("[Windows]\nUserName=tester\n[Environment]\nTMP=\nTEMP=\n");
  // With TMP and TEMP blank, the temp folder falls back to the user profile folder.
  EXPECT_EQ(blankTemp->tempFolder(), "C:\\Users\\tester\\");

  // A 5.1 version on a 32-bit OS switches to the older folder layout, with no x86 folders and no
  // LOCALAPPDATA.
  TestMachine xp32("[Windows]\nVersion=5.1.2600\nIs64Bit=0\nUserName=tester\n");
  EXPECT_EQ(xp32->systemFolder(), "C:\\Windows\\System32");
  EXPECT_EQ(xp32->shellFolder(26), "C:\\Documents and Settings\\tester\\Application Data");
  EXPECT_EQ(xp32->shellFolder(38), "C:\\Program Files");
  EXPECT_EQ(xp32->environment("ProgramFiles(x86)"), "");
  EXPECT_EQ(xp32->environment("LOCALAPPDATA"), "");
}

TEST(PosixMachine, WritesShellLinksIntoTheEmulatedFolders) {
  TestMachine m;
  ShellLink link;
  link.target = "C:\\Users\\tester\\Downloads\\setup.exe";
  const std::string lnk = "C:\\Users\\tester\\Desktop\\Kelvra Screen Recorder Installer.lnk";
  ASSERT_TRUE(m->writeShellLink(lnk, link));
  const std::string bytes = test::readFileBytes(m.host(lnk));
  ASSERT_GE(bytes.size(), 0x4Cu);
  // A shell link file starts with its header size, 0x4C, as the first byte.
  EXPECT_EQ(bytes[0], 0x4C);
  // A link into a missing folder fails, and so does a relative target. A failed write leaves the
  // existing file as it was.
  EXPECT_FALSE(m->writeShellLink("C:\\No Such Folder\\x.lnk", link));
  link.target = "relative.exe";
  EXPECT_FALSE(m->writeShellLink(lnk, link));
  EXPECT_EQ(test::readFileBytes(m.host(lnk)), bytes);  // the old link is kept
}

TEST(PosixMachine, DefaultPrefixFollowsTheEnvironment) {
  // Keeps the variables as they were.
  struct Saved {
    std::string name;
    std::optional<std::string> value;
    explicit Saved(std::string n) : name(std::move(n)) {
      if (const char* v = std::getenv(name.c_str())) value = v;
    }
    // Restores each variable, or unsets it if it was absent, when the test ends, even if an
    // assertion failed.
    ~Saved() { value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str()); }
  } prefix("KVR_PREFIX"), xdg("XDG_DATA_HOME"), home("HOME");

  // The lookup order is KVR_PREFIX, then XDG_DATA_HOME, then HOME/.local/share; each variable is
  // unset so the next one can be reached.
  setenv("KVR_PREFIX", "/some/prefix", 1);
  EXPECT_EQ(PosixMachine::defaultPrefix(), "/some/prefix");
  unsetenv("KVR_PREFIX");
  setenv("XDG_DATA_HOME", "/xdg", 1);
  EXPECT_EQ(PosixMachine::defaultPrefix(), "/xdg/kelvra-installer/machine");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(PosixMachine::defaultPrefix(), "/home/u/.local/share/kelvra-installer/machine");
}

}  // namespace
}  // namespace kvr
