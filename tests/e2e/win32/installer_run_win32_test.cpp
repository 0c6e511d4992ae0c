// The real kvr-installer.exe over the running Windows machine: a silent run that fetches the
// Windows demo setup from the host's local update server (the download folder's test file points
// the download-info fetch there), with and without a server fault, and a silent install-only run
// of a given setup; each ends with the product in place and the marks in the registry.
//
// The product's keys, its desktop icon and taskbar pin are the machine's own, so each test clears
// them before and after itself (the suite runs one test at a time with the other tests of those
// keys), and the product goes into the test's temporary folder: the uninstall key names it as
// the earlier installation's folder, which the installer keeps.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/ini_file.h"
#include "base/md5.h"
#include "install/attribution.h"
#include "install/destination_folder.h"
#include "install/download_folder.h"
#include "install/install_mark.h"
#include "install/product_constants.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "support/test_machine.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// The C runtime's copy for this process, the system's for the processes it starts.
void setVariable(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
  SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
}

struct ChildRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string err;  // standard output and error together
};

// Runs program with the given command-line tail and waits for it (a hung child is ended after
// two minutes, so the test fails instead of hanging).
ChildRun runChild(const fs::path& program, const std::wstring& tail, const fs::path& outputFile) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE output = CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ChildRun run;
  if (output == INVALID_HANDLE_VALUE) return run;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output;
  startup.hStdError = output;
  std::wstring line = L"\"" + program.wstring() + L"\" " + tail;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  CloseHandle(output);
  if (!started) return run;
  if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  run.err = test::readFileBytes(outputFile);
  return run;
}

std::wstring quoted(const fs::path& path) {
  return L"\"" + path.wstring() + L"\"";
}

class InstallerRunWin32 : public testing::Test {
 protected:
  InstallerRunWin32() {
    clearProductTraces();
    fs::create_directories(setup_.parent_path());
    fs::copy_file(test::binDir() / "KVR_Setup.exe", setup_);
    setVariable("KVR_DEMO_SETUP_RECORD", (machine.prefix() / "setup-record.ini").string());
    setVariable("KVR_DEMO_PRODUCT_RECORD", (machine.prefix() / "product-record.ini").string());
    setVariable("KVR_DEMO_SETUP_MODE", "");
    setVariable("KVR_DEMO_SETUP_SECONDS", "");
    setVariable("KVR_TEST_HOLD_MUTEX", "");
    // The folder of an earlier installation, which a new one keeps.
    TRegistry registry(*machine, kKeyAllAccess | kKeyWow64_32Key);
    registry.SetRootKey(RegistryHive::LocalMachine);
    EXPECT_TRUE(registry.OpenKey("\\" + std::string(kUninstallKey), true));
    registry.WriteString(std::string(kInstallLocationValue), destination_);
  }
  ~InstallerRunWin32() override {
    clearProductTraces();
    for (const char* name : {"KVR_DEMO_SETUP_RECORD", "KVR_DEMO_PRODUCT_RECORD"}) {
      setVariable(name, "");
    }
  }

  void clearProductTraces() {
    for (const std::uint32_t view : {kKeyWow64_32Key, kKeyWow64_64Key}) {
      TRegistry registry(*machine, kKeyAllAccess | view);
      registry.SetRootKey(RegistryHive::LocalMachine);
      registry.DeleteKey("\\" + std::string(kUninstallKey));
      if (registry.OpenKey("\\" + std::string(kProductMachineKey), false)) {
        registry.DeleteValue("insur");
      }
    }
    ClearInstallFinishedMark(*machine);
    std::error_code error;
    for (const char* name :
         {"test.ini", "dl-info-kvrnew.upt", "KVR_Setup.exe", "KVR_Setup.exe.dat"}) {
      fs::remove(machine.host(downloadFolder() + name), error);
    }
    fs::remove(machine.host(GetSpecialFolder(*machine, CSIDL_DESKTOPDIRECTORY) + "\\" +
                            std::string(kProductName) + ".lnk"),
               error);
    fs::remove(machine.host(GetSpecialFolder(*machine, CSIDL_APPDATA) +
                            "\\Microsoft\\Internet Explorer\\Quick Launch\\User "
                            "Pinned\\TaskBar\\" +
                            std::string(kProductName) + ".lnk"),
               error);
  }

  ChildRun runInstaller(const std::wstring& tail) {
    return runChild(test::binDir() / "kvr-installer.exe", tail, machine.prefix() / "output.txt");
  }

  std::string setupRecord(const std::string& key) {
    const fs::path record = machine.prefix() / "setup-record.ini";
    return fs::exists(record) ? TIniFile(record).ReadString("Setup", key, "") : "";
  }
  bool fileAt(const std::string& windowsPath) {
    std::error_code error;
    return fs::is_regular_file(machine.host(windowsPath), error);
  }
  std::string machineValue(const std::string& name) {
    TRegistry registry(*machine, kKeyRead | kKeyWow64_32Key);
    registry.SetRootKey(RegistryHive::LocalMachine);
    const bool found = registry.OpenKey("\\" + std::string(kProductMachineKey), false) &&
                       registry.ValueExists(name);
    return found ? registry.ReadString(name) : "<missing>";
  }

  std::string downloadFolder() { return GetDownloadPath(*machine).value_or("C:\\"); }

  test::TestMachine machine;
  const fs::path setup_ = machine.host(machine.scratchPath("my setups\\KVR Setup.exe"));
  const std::string destination_ = machine.scratchPath("Kelvra Screen Recorder") + "\\";
};

TEST_F(InstallerRunWin32, InstallOnlyModeRunsTheGivenSetupSilently) {
  const ChildRun r = runInstaller(L"/silent /InnoSetup " + quoted(setup_) + L" /insur=ab");
  EXPECT_EQ(r.exitCode, 0u) << r.err;

  EXPECT_EQ(setupRecord("Switches"), "/VERYSILENT /UNINSTALL /INSTALLER /NORESTART /CREATETASKBAR")
      << r.err;
  EXPECT_EQ(setupRecord("Dir"), destination_);
  EXPECT_EQ(setupRecord("Extra"), "ab");
  const std::string product = destination_ + "Kelrec.exe";
  ASSERT_TRUE(fileAt(product)) << r.err;
  EXPECT_EQ(test::readFileBytes(machine.host(product)),
            test::readFileBytes(test::binDir() / "kvr-demo-product.exe"));
  EXPECT_TRUE(ReadInstallFinishedMark(*machine));
  EXPECT_EQ(readInstallLocation(*machine), destination_);
  EXPECT_EQ(machineValue("insur"), "ab");
  // The given setup is the user's: it stays where it was.
  EXPECT_TRUE(fs::exists(setup_));
}

TEST_F(InstallerRunWin32, AFailedSetupLeavesNoMarkAndSaysWhy) {
  setVariable("KVR_DEMO_SETUP_MODE", "fail");
  const ChildRun r = runInstaller(L"/silent /InnoSetup " + quoted(setup_));
  setVariable("KVR_DEMO_SETUP_MODE", "");
  // Install-only mode shows its progress even when asked to be silent, and ends with code 0.
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(setupRecord("Dir"), destination_) << r.err;
  EXPECT_FALSE(fileAt(destination_ + "Kelrec.exe"));
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
  EXPECT_NE(r.err.find("Installation Failed!"), std::string::npos) << r.err;
}

// One copy at a time, across processes: while the installer's named mutex is held elsewhere, a
// new copy ends at once and runs nothing.
TEST_F(InstallerRunWin32, ASecondCopyEndsAtOnceWithoutRunningTheSetup) {
  const std::unique_ptr<NamedMutex> held =
      machine->acquireNamedMutex(std::string(kInstallerMutexName));
  ASSERT_TRUE(held);
  const ChildRun r = runInstaller(L"/silent /InnoSetup " + quoted(setup_));
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(setupRecord("Switches"), "");
  EXPECT_FALSE(fileAt(destination_ + "Kelrec.exe"));
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
}

// --- A silent run that downloads its setup -------------------------------------------------

// The fixture's server (tests/e2e/win32/setup_server.sh) as this program sees it: the host's root
// is drive Z: under Wine.
fs::path serverFolder() {
  std::string path = std::string("Z:") + KVR_E2E_SERVER_STATE;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

int serverPort() {
  std::ifstream in(serverFolder() / "port");
  int port = 0;
  in >> port;
  return port;
}

// The server's log lines (method, target, range, status, bytes, ...) of one target.
std::vector<std::vector<std::string>> requestsOf(const std::string& target) {
  std::vector<std::vector<std::string>> found;
  std::ifstream in(serverFolder() / "server.log");
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    if (fields.size() >= 5 && fields[1] == target) found.push_back(fields);
  }
  return found;
}

struct DownloadCase {
  const char* name;
  const char* path;            // where the server serves the setup, with the case's fault
  std::size_t rangedRequests;  // at least this many ask for a range of the setup
};

void PrintTo(const DownloadCase& c, std::ostream* os) {
  *os << c.name;
}

class DownloadRun : public InstallerRunWin32 {
 protected:
  // Serves the download-info file "/info/<name>.upt" naming the setup at path with the given
  // MD5, and points the download folder's test file at it; returns the info file's target.
  std::string pointAt(const std::string& name, const std::string& path, const std::string& md5) {
    const int port = serverPort();
    EXPECT_GT(port, 0) << "no update server in " << serverFolder();
    const std::string server = "http://127.0.0.1:" + std::to_string(port);
    const std::string info = "/info/" + name + ".upt";
    test::writeFileBytes(serverFolder() / "root" / "info" / (name + ".upt"),
                         "[Option]\r\nMD5=" + md5 + "\r\nURL=" + server + path + "\r\n");
    machine.writeFile(downloadFolder() + "test.ini", "[Test]\r\nSPT_URL=" + server + info + "\r\n");
    return info;
  }
  static std::string setupMd5() {
    return Md5Hex(test::readFileBytes(test::binDir() / "KVR_Setup.exe"));
  }
};

TEST_F(DownloadRun, AnMd5MismatchNeverRunsTheSetupAndKeepsTheFiles) {
  const std::string wrong = "0123456789abcdef0123456789abcdef";
  pointAt("mismatch", "/dl/KVR_Setup.exe", wrong);
  const ChildRun r = runInstaller(L"/silent");
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(setupRecord("Switches"), "") << r.err;
  EXPECT_FALSE(fileAt(destination_ + "Kelrec.exe"));
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
  // The download-info file stays for the next run.
  EXPECT_TRUE(fileAt(downloadFolder() + "dl-info-kvrnew.upt"));
  EXPECT_TRUE(fileAt(downloadFolder() + "KVR_Setup.exe")) << r.err;
  EXPECT_NE(r.err.find("Kelvra installer: the setup could not be downloaded: MD5 mismatch: "
                       "expected " +
                       wrong + ", got " + setupMd5()),
            std::string::npos)
      << r.err;
}

class SilentDownloadRun : public DownloadRun, public testing::WithParamInterface<DownloadCase> {};

TEST_P(SilentDownloadRun, FetchesVerifiesAndRunsTheSetup) {
  const DownloadCase& c = GetParam();
  const std::string info = pointAt(c.name, c.path, setupMd5());
  const std::size_t setupRequestsBefore = requestsOf(c.path).size();

  const ChildRun r = runInstaller(L"/silent /norestart");
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_NE(r.err.find("Installing: 100%"), std::string::npos) << r.err;

  // The setup ran silently into the earlier installation's folder and left its marks.
  EXPECT_EQ(setupRecord("Switches"),
            "/SP- /VERYSILENT /SUPPRESSMSGBOXES /UNINSTALL /INSTALLER /NORESTART /CREATETASKBAR "
            "/DONOTWIRTEINSUR")
      << r.err;
  EXPECT_EQ(setupRecord("Dir"), destination_);
  const std::string product = destination_ + "Kelrec.exe";
  ASSERT_TRUE(fileAt(product)) << r.err;
  EXPECT_EQ(test::readFileBytes(machine.host(product)),
            test::readFileBytes(test::binDir() / "kvr-demo-product.exe"));
  EXPECT_TRUE(ReadInstallFinishedMark(*machine));
  EXPECT_EQ(readInstallLocation(*machine), destination_);
  // A successful installation leaves no download behind.
  EXPECT_FALSE(fileAt(downloadFolder() + "KVR_Setup.exe"));
  EXPECT_FALSE(fileAt(downloadFolder() + "KVR_Setup.exe.dat"));
  EXPECT_FALSE(fileAt(downloadFolder() + "dl-info-kvrnew.upt"));

  // The download-info file came from the test file's server, the setup in ranges of parts.
  EXPECT_FALSE(requestsOf(info).empty());
  const std::vector<std::vector<std::string>> setupRequests = requestsOf(c.path);
  ASSERT_GT(setupRequests.size(), setupRequestsBefore);
  std::size_t ranged = 0;
  for (std::size_t i = setupRequestsBefore; i < setupRequests.size(); ++i) {
    if (setupRequests[i][2].starts_with("bytes=")) ++ranged;
  }
  EXPECT_GE(ranged, c.rangedRequests) << "the setup was not asked for in parts";
}

INSTANTIATE_TEST_SUITE_P(
    ServerFaults, SilentDownloadRun,
    testing::Values(DownloadCase{"plain", "/dl/KVR_Setup.exe", 2},
                    // The first request of the setup is cut by a reset after 100000 bytes.
                    DownloadCase{"reset", "/reset/KVR_Setup.exe", 2},
                    // Every request gets the whole file from its start, whatever range it asked:
                    // the first answer tells the downloader to take the file in one piece.
                    DownloadCase{"noranges", "/noranges/KVR_Setup.exe", 1}),
    [](const testing::TestParamInfo<DownloadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvr
