// The real kvr-installer.exe started without /silent under Wine, driven from outside as a
// screen reader would drive it: the test finds the installer's window, reads its child windows'
// texts and component names, and presses them with messages. The downloads come from the
// fixture's local update server, as in the silent runs.
#include <functional>

#include "installer_child_fixture.h"

namespace kvr {
namespace {

constexpr wchar_t kWindowClass[] = L"KvrInstallerWindow";

std::string textOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return std::string(text.begin(), text.end());  // the tests' texts are ASCII
}

std::string componentOf(HWND window) {
  const auto atom =
      static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(window, L"KvrComponent")));
  wchar_t name[256] = {};
  if (!atom || !GlobalGetAtomNameW(atom, name, 256)) return {};
  return std::string(name, name + wcslen(name));
}

// Whether done() comes to hold within a generous limit (two minutes).
bool eventually(const std::function<bool()>& done) {
  for (int round = 0; round < 6000; ++round) {
    if (done()) return true;
    Sleep(20);
  }
  return done();
}

// The installer, running beside the test with its window, until it ends.
class WindowedInstaller {
 public:
  WindowedInstaller(const fs::path& program, const fs::path& outputFile) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE output = CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    std::wstring line = L"\"" + program.wstring() + L"\"";
    started_ = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              nullptr, &startup, &process_);
    CloseHandle(output);
    outputFile_ = outputFile;
  }
  WindowedInstaller(const WindowedInstaller&) = delete;
  WindowedInstaller& operator=(const WindowedInstaller&) = delete;
  ~WindowedInstaller() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, INFINITE);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }

  bool started() const { return started_; }
  std::string output() const { return test::readFileBytes(outputFile_); }

  // Waits (within a generous limit) until done() holds; false when the installer ended first or
  // the limit passed.
  bool waitFor(const std::function<bool()>& done) {
    for (int round = 0; round < 6000; ++round) {
      if (done()) return true;
      if (WaitForSingleObject(process_.hProcess, 20) == WAIT_OBJECT_0) return done();
    }
    return false;
  }
  // The exit code once it has ended (within two minutes), else nothing.
  std::optional<DWORD> exitCode() {
    if (WaitForSingleObject(process_.hProcess, 120000) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

  // Its main window once it is on show.
  HWND window() const { return topWindow(kWindowClass); }
  // The visible child of the window with this component name.
  HWND shown(const std::string& component) const { return childNamed(window(), component); }
  // Its notice dialog once it is on show.
  HWND notice() const { return topWindow(L"KvrNotice"); }
  // The visible child of the notice with this component name.
  HWND noticeButton(const std::string& component) const { return childNamed(notice(), component); }
  HWND focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    return GetGUIThreadInfo(process_.dwThreadId, &info) ? info.hwndFocus : nullptr;
  }

 private:
  HWND topWindow(const wchar_t* windowClass) const {
    struct Search {
      DWORD process;
      const wchar_t* windowClass;
      HWND found;
    } search{process_.dwProcessId, windowClass, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          wchar_t type[64] = {};
          GetClassNameW(window, type, 64);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          if (owner == s->process && wcscmp(type, s->windowClass) == 0 && IsWindowVisible(window)) {
            s->found = window;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  static HWND childNamed(HWND top, const std::string& component) {
    if (!top) return nullptr;
    struct Search {
      const std::string* component;
      HWND found;
    } search{&component, nullptr};
    EnumChildWindows(
        top,
        [](HWND child, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          if (IsWindowVisible(child) && componentOf(child) == *s->component) {
            s->found = child;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  PROCESS_INFORMATION process_{};
  bool started_ = false;
  fs::path outputFile_;
};

class WindowRun : public DownloadRun {
 protected:
  WindowRun() { setVariable("KVR_NO_WINDOW", ""); }
  WindowedInstaller start() {
    return WindowedInstaller(test::binDir() / "kvr-installer.exe", machine.prefix() / "out.txt");
  }
  bool productInstalled() { return fileAt(destination_ + "Kelrec.exe"); }
};

// A screen-reader style client presses "Install Now" by its text, then "Run Now".
TEST_F(WindowRun, InstallsThroughTheWindowsNamedControls) {
  pointAt("window", "/dl/KVR_Setup.exe", setupMd5());
  WindowedInstaller installer = start();
  ASSERT_TRUE(installer.started());
  HWND installNow = nullptr;
  ASSERT_TRUE(installer.waitFor([&] {
    return (installNow = installer.shown("lbl_AgreenInstall"));
  })) << installer.output();
  EXPECT_EQ(textOf(installNow), "Install Now");
  PostMessageW(installNow, BM_CLICK, 0, 0);

  HWND runNow = nullptr;
  ASSERT_TRUE(installer.waitFor([&] { return (runNow = installer.shown("btnFinished")); }))
      << installer.output();
  EXPECT_EQ(textOf(runNow), "Run Now");
  PostMessageW(runNow, BM_CLICK, 0, 0);
  EXPECT_EQ(installer.exitCode(), std::optional<DWORD>(0u)) << installer.output();

  EXPECT_TRUE(ReadInstallFinishedMark(*machine));
  EXPECT_TRUE(productInstalled());
  EXPECT_EQ(setupRecord("Dir"), destination_);
  // "Run Now" started the product, which notes its start once it runs.
  const fs::path productRecord = machine.prefix() / "product-record.ini";
  EXPECT_TRUE(eventually([&] { return fs::exists(productRecord); })) << installer.output();
}

// One Enter on the freshly opened window installs the product.
TEST_F(WindowRun, OneEnterOnTheFreshWindowInstalls) {
  pointAt("enter", "/dl/KVR_Setup.exe", setupMd5());
  WindowedInstaller installer = start();
  ASSERT_TRUE(installer.started());
  ASSERT_TRUE(installer.waitFor([&] { return installer.shown("lbl_AgreenInstall") != nullptr; }))
      << installer.output();
  HWND focus = nullptr;
  ASSERT_TRUE(installer.waitFor([&] { return (focus = installer.focus()) != nullptr; }));
  EXPECT_EQ(componentOf(focus), "lbl_AgreenInstall");
  PostMessageW(focus, WM_KEYDOWN, VK_RETURN, 0);

  ASSERT_TRUE(installer.waitFor([&] { return installer.shown("btnFinished") != nullptr; }))
      << installer.output();
  EXPECT_TRUE(ReadInstallFinishedMark(*machine));
  // The system's close on the Finished page finishes without starting the product.
  PostMessageW(installer.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(installer.exitCode(), std::optional<DWORD>(0u)) << installer.output();
  EXPECT_TRUE(productInstalled());
  EXPECT_FALSE(fs::exists(machine.prefix() / "product-record.ini"));
}

// The Download page's close button is refused until the setup downloads; then it pauses the
// download and asks: "No" goes on with it, "Yes" ends the run without installing.
TEST_F(WindowRun, CancellingTheDownloadAsksAndNoGoesOn) {
  pointAt("cancel", "/slow/KVR_Setup.exe", setupMd5());
  WindowedInstaller installer = start();
  ASSERT_TRUE(installer.started());
  HWND installNow = nullptr;
  ASSERT_TRUE(installer.waitFor([&] {
    return (installNow = installer.shown("lbl_AgreenInstall"));
  })) << installer.output();
  PostMessageW(installNow, BM_CLICK, 0, 0);
  HWND close = nullptr;
  ASSERT_TRUE(installer.waitFor([&] {
    close = installer.shown("BtnClose_DownloadPg");
    return close && IsWindowEnabled(close);
  })) << installer.output();

  PostMessageW(close, BM_CLICK, 0, 0);
  HWND no = nullptr;
  ASSERT_TRUE(installer.waitFor([&] { return (no = installer.noticeButton("ButtonNO")); }));
  EXPECT_EQ(textOf(no), "No");
  EXPECT_EQ(textOf(installer.noticeButton("ButtonYes")), "Yes");
  EXPECT_EQ(textOf(installer.notice()),
            "Are you sure you want to cancel the installation of Kelvra Screen Recorder?");
  PostMessageW(no, BM_CLICK, 0, 0);
  ASSERT_TRUE(installer.waitFor([&] { return installer.notice() == nullptr; }));
  EXPECT_NE(installer.shown("BtnClose_DownloadPg"), nullptr) << "still downloading";

  PostMessageW(installer.shown("BtnClose_DownloadPg"), BM_CLICK, 0, 0);
  HWND yes = nullptr;
  ASSERT_TRUE(installer.waitFor([&] { return (yes = installer.noticeButton("ButtonYes")); }));
  PostMessageW(yes, BM_CLICK, 0, 0);
  EXPECT_EQ(installer.exitCode(), std::optional<DWORD>(0u)) << installer.output();
  EXPECT_EQ(setupRecord("Switches"), "");
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
}

struct FaultCase {
  const char* name;
  const char* path;  // the setup's place on the server ("" : no server at all)
  bool wrongMd5;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowFault : public WindowRun, public testing::WithParamInterface<FaultCase> {};

// A failed acquisition ends on the failure page; its "Close" ends the run cleanly, and the setup
// never ran.
TEST_P(WindowFault, EndsOnTheFailurePageAndClosesCleanly) {
  const FaultCase& c = GetParam();
  if (*c.path) {
    pointAt(c.name, c.path,
            c.wrongMd5 ? std::string("0123456789abcdef0123456789abcdef") : setupMd5());
  } else {
    // Nothing listens on the discard port.
    machine.writeFile(downloadFolder() + "test.ini",
                      "[Test]\r\nSPT_URL=http://127.0.0.1:9/info/none.upt\r\n");
  }
  WindowedInstaller installer = start();
  ASSERT_TRUE(installer.started());
  HWND installNow = nullptr;
  ASSERT_TRUE(installer.waitFor([&] {
    return (installNow = installer.shown("lbl_AgreenInstall"));
  })) << installer.output();
  PostMessageW(installNow, BM_CLICK, 0, 0);

  HWND close = nullptr;
  ASSERT_TRUE(installer.waitFor([&] { return (close = installer.shown("Rdbtn_FinishpgClose")); }))
      << installer.output();
  EXPECT_EQ(textOf(close), "Close");
  EXPECT_EQ(installer.shown("btnFinished"), nullptr);
  PostMessageW(close, BM_CLICK, 0, 0);
  EXPECT_EQ(installer.exitCode(), std::optional<DWORD>(0u)) << installer.output();
  EXPECT_EQ(setupRecord("Switches"), "");
  EXPECT_FALSE(productInstalled());
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WindowFault,
    testing::Values(FaultCase{"ServerDown", "", false},
                    // From the second request on the setup's parts are refused.
                    FaultCase{"FailsHalfWay", "/broken/KVR_Setup.exe", false},
                    FaultCase{"Md5Mismatch", "/dl/KVR_Setup.exe", true}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvr
