// The download-info file that names the setup's URL and MD5, the files the acquisition keeps in
// the download folder, the local test overrides, and the rule that decides whether a setup left
// from an earlier run may be resumed.
//
// The readers never raise: a missing file, a missing key or a file that is not INI text at all
// (an HTML error page saved in its place) gives the documented default.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/text.h"
#include "net/engine/download_state_file.h"  // the state file beside the setup
#include "platform/machine.h"

namespace kvr {

inline constexpr std::string_view kTestFileName = "test.ini";

// Where the download-info file lives on the update server (fetched over plain HTTP).
inline constexpr std::string_view kDownloadInfoRemotePath = "/infofiles/kvr/rmd/dl-info.upt";
// The setup's path on the download server, used when the download-info file names no URL.
inline constexpr std::string_view kBuiltinSetupPath = "/dl/kelvra-screen-recorder-setup.exe";

// Keys of the test file's section "Test".
inline constexpr std::string_view kTestSptUrlKey = "SPT_URL";
inline constexpr std::string_view kTestKvrUrlKey = "KVR_URL";
inline constexpr std::string_view kTestMd5Key = "MD5";

// A URL that is longer than this, or is not a plain http or https address, is not used.
inline constexpr std::size_t kMaxSetupUrlLength = 2048;

// "http://<update server host>/infofiles/kvr/rmd/dl-info.upt".
std::string DownloadInfoRemoteUrl();
// "https://<download server host>/dl/kelvra-screen-recorder-setup.exe".
std::string BuiltinSetupUrl();

// The files of the acquisition in the download folder (Windows paths).
struct DownloadFiles {
  std::string setupFile;  // <download folder>KVR_Setup.exe
  std::string stateFile;  // <setup file>.dat
  std::string infoFile;   // <download folder>dl-info-kvrnew.upt
  std::string testFile;   // <download folder>test.ini
};
// downloadPath ends with a backslash (one is added when it does not).
DownloadFiles downloadFiles(std::string_view downloadPath);

// GLOBAL/DownloadConfigMD5 of the setup's state file; empty when the file or key is missing or
// the file cannot be read.
std::string ReadLastMD5(const std::filesystem::path& stateFile,
                        unsigned ansiCodePage = kDefaultAnsiCodePage);

// Option/MD5 of the download-info file, trimmed; empty when missing. A value that is not 32
// hexadecimal digits cannot match any digest: it is kept (cut to 64 characters), so the
// download's check fails instead of being skipped.
std::string ReadDownloadInfoMD5(const std::filesystem::path& infoFile,
                                unsigned ansiCodePage = kDefaultAnsiCodePage);

// Option/URL of the download-info file; the built-in setup URL when the key is missing or
// empty, or when its value is not an http or https address of at most kMaxSetupUrlLength
// characters without blanks or control characters.
std::string ReadDownloadInfoUrl(const std::filesystem::path& infoFile,
                                unsigned ansiCodePage = kDefaultAnsiCodePage);

// Test/key of the test file; empty when the file or the key is missing.
std::string ReadTestValue(const std::filesystem::path& testFile, std::string_view key,
                          unsigned ansiCodePage = kDefaultAnsiCodePage);
// A test value counts only when it has at least two characters.
bool TestValueUsable(std::string_view value);

// Whether the setup left in the download folder may be resumed: true when the two MD5 texts
// are equal without regard to case. Otherwise writes three lines to the installer log
// ("LastMD5: ", "CurrMD5: ", "Delete setup file: " + setupFile), deletes the setup file when it
// exists (its state file is then discarded by the downloader) and returns false.
bool CheckSetupMD5(Machine& machine, const std::string& lastMD5, const std::string& currMD5,
                   const std::string& setupFile);

// After a successful installation: deletes the download-info file, the setup and its state
// file, each only when it exists; errors are ignored.
void DeleteDownloadFiles(const Machine& machine, std::string_view downloadPath);

}  // namespace kvr
