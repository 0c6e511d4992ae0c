/*
 * Answers each Machine query by calling Windows directly, converting between the UTF-8 text used
 * inside and the UTF-16 text the API takes. Variable-length answers go through queryText, which
 * grows its buffer to the length the call reports. Registry access goes to a Win32RegistryStore
 * that the machine creates and owns; processes, mutexes and shortcuts go to helper functions.
 * shellExecute sends any text with a URL scheme to openUrlInBrowser, which lets only http and
 * https addresses reach the shell.
 */
#include "platform/win32/machine_win32.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <wininet.h>
// clang-format on

#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/debug_trace.h"
#include "platform/web_address.h"
#include "platform/win32/named_mutex_win32.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_process.h"
#include "platform/win32/win32_registry_store.h"
#include "platform/win32/win32_shell_link.h"

namespace kvr {

namespace fs = std::filesystem;

namespace {

// Calls fill(buffer, size) of a Win32 query that returns the length it wrote (without the
// terminator), or the size it needs when the buffer is too small; empty on failure.
template <typename Fill>
std::wstring queryText(Fill fill) {
  std::wstring buffer(MAX_PATH, L'\0');
  // Four rounds bound the loop in case the text keeps growing between the sizing call and the
  // filling call.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
    // Zero is failure for these calls, and an empty value also gives zero, so both come back as an
    // empty text.
    if (length == 0) return {};
    // A length smaller than the buffer is the finished answer; otherwise the length is the size
    // the call needs.
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    // Example: a 300-character value in the 260-character buffer returns 300, the buffer becomes
    // 301, and the next call returns 299, which fits.
    buffer.assign(static_cast<std::size_t>(length) + 1, L'\0');
  }
  return {};
}

std::string slashesToBackslashes(std::string text) {
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// "scheme:" with a scheme of two or more characters (one is a drive letter).
bool hasUrlScheme(const std::string& text) {
  // A colon at index 0 or 1 is no scheme: in "C:\setup.exe" the colon sits at 1, while "mailto:x"
  // passes.
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Trims bytes up to and including the space at both ends, then removes one pair of enclosing
// quotes: ' "C:\a b.exe" ' becomes C:\a b.exe.
std::string withoutQuotes(std::string text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.erase(0, 1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

// The ShellExecute code for a failure the system reported as an error number.
int shellCodeForError(DWORD error) {
  // Any error not listed is reported as kShellNoAssociation.
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return kShellFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return kShellPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANCELLED:
      return kShellAccessDenied;
    case ERROR_BAD_FORMAT:
    case ERROR_BAD_EXE_FORMAT:
      return kShellBadFormat;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kShellOutOfMemory;
    default:
      return kShellNoAssociation;
  }
}

// RtlGetVersion answers without the compatibility shims that GetVersionEx applies.
bool trueVersionInfo(RTL_OSVERSIONINFOEXW& info) {
  using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOEXW*);
  // ntdll is loaded in every Windows process, and GetModuleHandleW takes no reference, so nothing
  // needs freeing.
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) return false;
  const FARPROC proc = ::GetProcAddress(ntdll, "RtlGetVersion");
  if (!proc) return false;
  const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void (*)()>(proc));
  info = RTL_OSVERSIONINFOEXW{};
  info.dwOSVersionInfoSize = sizeof info;
  // Zero is STATUS_SUCCESS.
  return rtlGetVersion(&info) == 0;
}

}  // namespace

// Each call makes a machine for the running system.
std::unique_ptr<Machine> openMachine() {
  return std::make_unique<Win32Machine>();
}

// The path argument is ignored; the result is the same as openMachine().
std::unique_ptr<Machine> openMachine(const std::filesystem::path&) {
  return std::make_unique<Win32Machine>();
}

// The registry store lives exactly as long as the machine, and registry() hands out references to
// it.
Win32Machine::Win32Machine() : registry_(std::make_unique<Win32RegistryStore>()) {}

Win32Machine::~Win32Machine() = default;

// --- Identity ------------------------------------------------------------------------------------

WindowsVersion Win32Machine::trueVersion() const {
  RTL_OSVERSIONINFOEXW info;
  // When RtlGetVersion cannot be reached, the shimmed version is the answer.
  if (!trueVersionInfo(info)) return reportedVersion();
  return {static_cast<int>(info.dwMajorVersion), static_cast<int>(info.dwMinorVersion),
          static_cast<int>(info.dwBuildNumber)};
}

WindowsVersion Win32Machine::reportedVersion() const {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // On failure every field of the result is default-initialised.
  if (!::GetVersionExW(&info)) return WindowsVersion{};
  return {static_cast<int>(info.dwMajorVersion), static_cast<int>(info.dwMinorVersion),
          static_cast<int>(info.dwBuildNumber)};
}

bool Win32Machine::isWorkstation() const {
  RTL_OSVERSIONINFOEXW info;
  // If the true query fails the machine counts as a workstation; otherwise only the workstation
  // product type does, and servers and domain controllers do not.
  return !trueVersionInfo(info) || info.wProductType == VER_NT_WORKSTATION;
}

bool Win32Machine::is64BitOs() const {
  // A 64-bit process can only run on 64-bit Windows; a 32-bit process asks whether it runs under
  // WOW64.
  if (!processIs32Bit()) return true;
  BOOL wow64 = FALSE;
  return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
}

bool Win32Machine::processIs32Bit() const {
  return sizeof(void*) == 4;
}

bool Win32Machine::elevated() const {
  HANDLE token = nullptr;
  // A token that cannot be opened or queried counts as not elevated.
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool ok =
      ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != 0;
  ::CloseHandle(token);
  return ok && elevation.TokenIsElevated != 0;
}

std::string Win32Machine::userName() const {
  // 256 characters plus the terminator, the UNLEN limit; a longer name makes the call fail and
  // gives an empty result.
  wchar_t buffer[257] = {};
  DWORD size = 257;
  if (!::GetUserNameW(buffer, &size)) return {};
  return utf8FromWide(buffer);
}

std::uint16_t Win32Machine::userUiLanguage() const {
  return ::GetUserDefaultUILanguage();
}

std::uint16_t Win32Machine::systemUiLanguage() const {
  return ::GetSystemDefaultUILanguage();
}

std::uint32_t Win32Machine::userLocale() const {
  return ::GetUserDefaultLCID();
}

std::uint32_t Win32Machine::systemLocale() const {
  return ::GetSystemDefaultLCID();
}

std::string Win32Machine::userLocaleName() const {
  wchar_t buffer[LOCALE_NAME_MAX_LENGTH] = {};
  if (::GetUserDefaultLocaleName(buffer, LOCALE_NAME_MAX_LENGTH) == 0) return {};
  return utf8FromWide(buffer);
}

int Win32Machine::ansiCodePage() const {
  return static_cast<int>(::GetACP());
}

// --- Paths and drives ----------------------------------------------------------------------------

fs::path Win32Machine::hostPath(const std::string& windowsPath) const {
  // An empty path stays empty instead of becoming a relative path.
  if (windowsPath.empty()) return {};
  return fs::path(wideFromUtf8(slashesToBackslashes(windowsPath)));
}

std::string Win32Machine::windowsPath(const fs::path& hostPath) const {
  return slashesToBackslashes(utf8FromWide(hostPath.native()));
}

DriveType Win32Machine::driveType(char letter) const {
  const wchar_t root[] = {static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(letter))),
                          L':', L'\\', L'\0'};
  // A character that is not a letter gets NoRootDir without asking Windows.
  if (!std::isalpha(static_cast<unsigned char>(letter))) return DriveType::NoRootDir;
  const UINT type = ::GetDriveTypeW(root);
  // The cast requires DriveType's values to follow GetDriveTypeW's codes up to DRIVE_RAMDISK; any
  // larger code becomes Unknown.
  return type <= DRIVE_RAMDISK ? static_cast<DriveType>(type) : DriveType::Unknown;
}

std::vector<char> Win32Machine::drives() const {
  std::vector<char> letters;
  const DWORD mask = ::GetLogicalDrives();
  // Bit 0 is A, so a mask of 0b1100 gives C and D.
  for (int i = 0; i < 26; ++i) {
    if (mask & (1u << i)) letters.push_back(static_cast<char>('A' + i));
  }
  return letters;
}

std::optional<std::uint64_t> Win32Machine::freeBytes(const std::string& windowsPath) const {
  // The deepest folder of the path that exists: the query needs an existing one.
  std::wstring probe = wideFromUtf8(slashesToBackslashes(windowsPath));
  // Only paths starting with a drive letter are accepted, so UNC paths give no answer.
  if (probe.size() < 2 || probe[1] != L':') return std::nullopt;
  while (!probe.empty()) {
    std::wstring folder = probe;
    // A bare "C:" would mean the drive's current directory, so the root "C:\" is probed instead.
    if (folder.size() == 2) folder += L'\\';
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ULARGE_INTEGER available{};
      if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
        return std::nullopt;
      }
      return available.QuadPart;
    }
    // Once the drive root itself is missing or not a folder, there is nothing shorter left to try.
    if (folder.size() <= 3) return std::nullopt;
    // Searching from size-2 skips a trailing backslash. Example: with only C:\Games existing,
    // "C:\Games\New\Sub" shortens to "C:\Games\New" and then to "C:\Games", which is queried.
    const std::size_t slash = probe.find_last_of(L'\\', probe.size() - 2);
    if (slash == std::wstring::npos) return std::nullopt;
    // A backslash at index 2 is the root's own, so "C:\Games" shortens to "C:\" rather than "C:".
    probe.resize(slash == 2 ? 3 : slash);
  }
  return std::nullopt;
}

std::string Win32Machine::windowsFolder() const {
  return utf8FromWide(
      queryText([](wchar_t* buffer, DWORD size) { return ::GetWindowsDirectoryW(buffer, size); }));
}

std::string Win32Machine::systemFolder() const {
  // A 32-bit process on 64-bit Windows gets the WOW64 system folder instead of the 64-bit one.
  if (processIs32Bit() && is64BitOs()) {
    return utf8FromWide(queryText(
        [](wchar_t* buffer, DWORD size) { return ::GetSystemWow64DirectoryW(buffer, size); }));
  }
  return utf8FromWide(
      queryText([](wchar_t* buffer, DWORD size) { return ::GetSystemDirectoryW(buffer, size); }));
}

std::string Win32Machine::tempFolder() const {
  std::string folder = utf8FromWide(
      queryText([](wchar_t* buffer, DWORD size) { return ::GetTempPathW(size, buffer); }));
  if (!folder.empty() && !folder.ends_with('\\')) folder += '\\';
  return folder;
}

std::string Win32Machine::shellFolder(int csidl) const {
  wchar_t buffer[MAX_PATH] = {};
  // Never created here: a folder that does not exist has no answer.
  if (!::SHGetSpecialFolderPathW(nullptr, buffer, csidl & ~CSIDL_FLAG_CREATE, FALSE)) return {};
  return utf8FromWide(buffer);
}

std::string Win32Machine::environment(const std::string& name) const {
  // An empty name returns an empty text without asking the system.
  if (name.empty()) return {};
  const std::wstring wideName = wideFromUtf8(name);
  return utf8FromWide(queryText([&](wchar_t* buffer, DWORD size) {
    return ::GetEnvironmentVariableW(wideName.c_str(), buffer, size);
  }));
}

std::string Win32Machine::programFile() const {
  std::wstring buffer(MAX_PATH, L'\0');
  // The buffer doubles from 260 characters up to 8320 over six tries; a longer path gives an empty
  // result.
  for (int attempt = 0; attempt < 6; ++attempt) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A length equal to the buffer size means the name was cut off, so the buffer is doubled and
    // the call repeated.
    if (length < buffer.size()) {
      buffer.resize(length);
      return utf8FromWide(buffer);
    }
    buffer.assign(buffer.size() * 2, L'\0');
  }
  return {};
}

// --- Network settings ----------------------------------------------------------------------------

ProxySetting Win32Machine::proxy() const {
  // The process's WinINet option: the user's settings unless the process changed its own.
  ProxySetting setting;
  DWORD size = 0;
  ::InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, nullptr, &size);
  // A failed sizing call leaves the default setting, which is disabled with empty texts.
  if (size < sizeof(INTERNET_PROXY_INFO)) return setting;
  std::vector<std::uint8_t> buffer(size);
  if (!::InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, buffer.data(), &size)) {
    return setting;
  }
  const auto* info = reinterpret_cast<const INTERNET_PROXY_INFO*>(buffer.data());
  // Only an explicit proxy access type counts as enabled, yet the server and bypass texts are
  // copied whenever they are present.
  setting.enabled = info->dwAccessType == INTERNET_OPEN_TYPE_PROXY;
  if (info->lpszProxy) setting.server = utf8FromWide(info->lpszProxy);
  if (info->lpszProxyBypass) setting.bypass = utf8FromWide(info->lpszProxyBypass);
  return setting;
}

std::optional<std::string> Win32Machine::resolveHost(const std::string&, int) const {
  return std::nullopt;  // names resolve through the system's own resolver
}

// --- Registry ------------------------------------------------------------------------------------

RegistryStore& Win32Machine::registry() {
  return *registry_;
}

// --- Processes and shell -------------------------------------------------------------------------

std::unique_ptr<Process> Win32Machine::createProcess(const std::string& commandLine,
                                                     const std::string& workingDirectory) {
  unsigned long error = 0;
  // startWin32Process fills error only to feed the trace below.
  std::unique_ptr<Process> process = startWin32Process(commandLine, workingDirectory, error);
  if (!process) {
    debugTrace("CreateProcess: " + commandLine + ": error " + std::to_string(error));
  }
  return process;
}

int Win32Machine::shellExecute(const std::string& file, const std::string& parameters,
                               const std::string& directory, std::unique_ptr<Process>* process) {
  // The out-parameter is cleared first, so after any failure it holds no process.
  if (process) process->reset();
  const std::string name = withoutQuotes(file);
  if (name.empty()) return kShellFileNotFound;
  // Any scheme goes to openUrlInBrowser, so mailto:, file: and the like end there with
  // kShellAccessDenied instead of reaching ShellExecuteEx.
  if (hasUrlScheme(name)) return openUrlInBrowser(name);

  const std::wstring wideFile = wideFromUtf8(name);
  const std::wstring wideParameters = wideFromUtf8(parameters);
  const std::wstring wideDirectory = wideFromUtf8(directory);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOCLOSEPROCESS returns the started process's handle, FLAG_NO_UI keeps the shell from showing
  // error dialogs, and NOASYNC finishes the call before it returns.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = wideFile.c_str();
  info.lpParameters = wideParameters.empty() ? nullptr : wideParameters.c_str();
  info.lpDirectory = wideDirectory.empty() ? nullptr : wideDirectory.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) {
    const DWORD error = ::GetLastError();
    const auto code = static_cast<int>(reinterpret_cast<INT_PTR>(info.hInstApp));
    debugTrace("ShellExecute: " + name + ": error " + std::to_string(error));
    // hInstApp values from 1 to 32 are already ShellExecute codes; otherwise the code is derived
    // from the system error.
    return code > 0 && code <= 32 ? code : shellCodeForError(error);
  }
  // hProcess is null when no new process was started (for example, a document handed to a program
  // already running), and adoptWin32Process then gives nullptr.
  std::unique_ptr<Process> started = adoptWin32Process(info.hProcess);
  // When the caller did not ask for the process, started is destroyed on return, closing the
  // handle.
  if (process) *process = std::move(started);
  const auto code = static_cast<int>(reinterpret_cast<INT_PTR>(info.hInstApp));
  // Success always yields a code above 32: hInstApp when it reports one, else kShellExecuteOk.
  return code > 32 ? code : kShellExecuteOk;
}

int Win32Machine::openUrlInBrowser(const std::string& url) {
  // Refused before the shell sees it.
  if (!isWebAddress(url)) return kShellAccessDenied;
  const std::wstring wideUrl = wideFromUtf8(url);
  const HINSTANCE result =
      ::ShellExecuteW(nullptr, L"open", wideUrl.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // Per ShellExecuteW's convention, a value above 32 means success and any other value is its
  // error code.
  return static_cast<int>(reinterpret_cast<INT_PTR>(result));
}

std::unique_ptr<NamedMutex> Win32Machine::acquireNamedMutex(const std::string& name) {
  return acquireWin32NamedMutex(name);
}

bool Win32Machine::writeShellLink(const std::string& lnkPath, const ShellLink& link) {
  return writeWin32ShellLink(lnkPath, link);
}

void Win32Machine::terminateSelf() {
  ::TerminateProcess(::GetCurrentProcess(), 0);
  std::abort();  // not reached: the call above ends this process
}

}  // namespace kvr
