// The real kvr-installer.exe run as a child program over the running Windows machine, with the
// product's traces cleared before and after each test, and the local update server of the
// fixture e2e_server that the download folder's test file points the download-info fetch at.
#pragma once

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

namespace fs = std::filesystem;

// The C runtime's copy for this process, the system's for the processes it starts.
inline void setVariable(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
  SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
}

struct ChildRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string err;  // standard output and error together
};

// Runs program with the given command-line tail and waits for it (a hung child is ended after
// two minutes, so the test fails instead of hanging).
inline ChildRun runChild(const fs::path& program, const std::wstring& tail,
                         const fs::path& outputFile) {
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

inline std::wstring quoted(const fs::path& path) {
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
    // The runs here are headless, with or without a display (the window's runs clear this).
    setVariable("KVR_NO_WINDOW", "1");
    // The folder of an earlier installation, which a new one keeps.
    TRegistry registry(*machine, kKeyAllAccess | kKeyWow64_32Key);
    registry.SetRootKey(RegistryHive::LocalMachine);
    EXPECT_TRUE(registry.OpenKey("\\" + std::string(kUninstallKey), true));
    registry.WriteString(std::string(kInstallLocationValue), destination_);
  }
  ~InstallerRunWin32() override {
    clearProductTraces();
    for (const char* name : {"KVR_DEMO_SETUP_RECORD", "KVR_DEMO_PRODUCT_RECORD", "KVR_NO_WINDOW"}) {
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

// The fixture's server (tests/e2e/win32/setup_server.sh) as this program sees it: the host's root
// is drive Z: under Wine.
inline fs::path serverFolder() {
  std::string path = std::string("Z:") + KVR_E2E_SERVER_STATE;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

inline int serverPort() {
  std::ifstream in(serverFolder() / "port");
  int port = 0;
  in >> port;
  return port;
}

// The server's log lines (method, target, range, status, bytes, ...) of one target.
inline std::vector<std::vector<std::string>> requestsOf(const std::string& target) {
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

}  // namespace kvr
