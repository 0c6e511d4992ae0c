// What the installer asks about the machine it runs on: the Windows version and its name,
// whether it is a 32-bit process on 64-bit Windows, the special folders with their fall-backs,
// the user's name, a file's version texts, and opening a web address so that it really opens.
// Every service answers with an empty text, false or the given default instead of raising.
#pragma once

#include <string>

#include "platform/machine.h"

namespace kvr {

// CSIDL numbers the installer uses.
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x10;
inline constexpr int CSIDL_APPDATA = 26;
inline constexpr int CSIDL_LOCAL_APPDATA = 28;
inline constexpr int CSIDL_COMMON_APPDATA = 35;
inline constexpr int CSIDL_PROGRAM_FILES = 38;
inline constexpr int CSIDL_PROFILE = 40;
inline constexpr int CSIDL_PROGRAM_FILES_COMMON = 43;

// The version the system records for the process, not the one a compatibility shim reports.
WindowsVersion GetTrueVersion(const Machine& machine);

// "Windows XP" ... "Windows 11" by the version (the true one, or the one the version query
// reports); empty for a version without a name.
std::string GetWindowsName(const Machine& machine, bool useTrueVersion);
std::string windowsNameOf(const WindowsVersion& version, bool workstation, bool x64Processor);

// True when this 32-bit process runs on 64-bit Windows.
bool IsWow64(const Machine& machine);

// The shell's folder for a CSIDL, without trailing backslash. When the shell gives no answer
// (or a bare drive), CSIDLs 26, 28, 35, 38, 40 and 43 fall back to an environment variable,
// then to a path built from the system drive and the user's name; others give the answer as is.
std::string GetSpecialFolder(const Machine& machine, int csidl);

// The logged-on user's name; empty on failure.
std::string GetUserName(const Machine& machine);

// The application-data folders and the installer's own folder, resolved when created: the
// shell's answer, then the "Shell Folders" registry value, then a path built from the Windows
// drive and the user's name; each only when the folder exists, else empty.
class TAppFrame {
 public:
  explicit TAppFrame(Machine& machine);

  const std::string& UserAppData() const { return userAppData_; }      // no trailing backslash
  const std::string& CommonAppData() const { return commonAppData_; }  // no trailing backslash
  const std::string& ProgramFolder() const { return programFolder_; }  // trailing backslash

 private:
  std::string userAppData_;
  std::string commonAppData_;
  std::string programFolder_;
};

// The version-resource kinds of GetFileVersionText.
enum FileVersionKind : int {
  fvComments = 0,
  fvCompanyName = 1,
  fvFileDescription = 2,
  fvFileVersion = 3,
  fvInternalName = 4,
  fvLegalCopyright = 5,
  fvLegalTrademarks = 6,
  fvOriginalFileName = 7,
  fvProductName = 8,
  fvProductVersion = 9,
  fvWowVersion = 10,
};

// One text of the version resource of file (a Windows path): defaultValue when the file has
// no readable version resource; empty when the resource lacks that text.
std::string GetFileVersionText(const Machine& machine, const std::string& file, int kind,
                               const std::string& defaultValue);

// Opens an http or https address in the browser (Internet Explorer where certain products are
// installed, or when the shell fails); any other address is refused with kShellAccessDenied.
// Returns the shell's result code (above 32 is success).
int OpenUrl(Machine& machine, const std::string& url);

}  // namespace kvr
