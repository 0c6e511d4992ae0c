/*
 * Reads the download-info, state and test INI files, and manages the files kept in the download
 * folder. Every reader goes through readIni, which turns an empty path or any exception into an
 * empty string. Each reader then applies its own checks: the MD5 reader keeps malformed values,
 * and the URL reader falls back to the built-in setup URL. CheckSetupMD5 and DeleteDownloadFiles
 * remove files through removeIfExists, which touches only regular files.
 */
#include "install/download_info.h"

#include <algorithm>
#include <cctype>

#include "base/ini_file.h"
#include "install/installer_log.h"
#include "install/product_constants.h"
#include "net/http/builtin_hosts.h"
#include "net/http/url_host.h"
#include "platform/debug_trace.h"

namespace kvr {

namespace {

constexpr std::string_view kOptionSection = "Option";
constexpr std::string_view kTestSection = "Test";
constexpr std::string_view kGlobalSection = "GLOBAL";
constexpr std::size_t kMd5TextLength = 32;
constexpr std::size_t kMaxKeptMd5Length = 64;

std::string withBackslash(std::string_view folder) {
  std::string result(folder);
  // An empty folder stays empty, so downloadFiles("") gives bare file names.
  if (!result.empty() && result.back() != '\\') result += '\\';
  return result;
}

bool isHexText(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// A URL the downloader may be given: http or https with a host, nothing unprintable in it.
bool usableSetupUrl(std::string_view url) {
  if (url.size() > kMaxSetupUrlLength) return false;
  if (!startsWithIgnoreCase(url, "http://") && !startsWithIgnoreCase(url, "https://")) {
    return false;
  }
  const bool printable = std::none_of(url.begin(), url.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes up to 32 cover the space and the control characters; 127 is DEL.
    return u <= 32 || u == 127;
  });
  return printable && !GetUrlHost(url).empty();
}

std::string readIni(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, unsigned ansiCodePage) {
  if (file.empty()) return {};
  try {
    return TIniFile(file, ansiCodePage).ReadString(section, key, "");
  } catch (const std::exception& error) {
    debugTrace("reading " + file.string() + ": " + error.what());
    return {};
  }
}

void removeIfExists(const Machine& machine, const std::string& windowsPath) {
  const std::filesystem::path host = machine.hostPath(windowsPath);
  if (host.empty()) return;
  std::error_code error;
  // Only a regular file is removed, so a directory of the same name is left alone; both calls
  // report into the same error code.
  if (std::filesystem::is_regular_file(host, error)) std::filesystem::remove(host, error);
  if (error) debugTrace("deleting " + windowsPath + ": " + error.message());
}

}  // namespace

std::string DownloadInfoRemoteUrl() {
  return "http://" + GetUrlHost(builtin_hosts::kUpdateServer) +
         std::string(kDownloadInfoRemotePath);
}

std::string BuiltinSetupUrl() {
  return "https://" + GetUrlHost(builtin_hosts::kDownloadServer) + std::string(kBuiltinSetupPath);
}

DownloadFiles downloadFiles(std::string_view downloadPath) {
  const std::string folder = withBackslash(downloadPath);
  DownloadFiles files;
  files.setupFile = folder + std::string(kSetupFileName);
  // The state file name is derived from the setup path, so it sits beside the setup.
  files.stateFile = stateFileNameOf(files.setupFile);
  files.infoFile = folder + std::string(kDownloadInfoFileName);
  files.testFile = folder + std::string(kTestFileName);
  return files;
}

std::string ReadLastMD5(const std::filesystem::path& stateFile, unsigned ansiCodePage) {
  return readIni(stateFile, kGlobalSection, "DownloadConfigMD5", ansiCodePage);
}

std::string ReadDownloadInfoMD5(const std::filesystem::path& infoFile, unsigned ansiCodePage) {
  std::string md5 = trimControl(readIni(infoFile, kOptionSection, "MD5", ansiCodePage));
  // Example: "ABC" is neither empty nor 32 hex digits, so it is logged and returned as is; a
  // 100-character value is cut to 64.
  if (md5.empty() || (md5.size() == kMd5TextLength && isHexText(md5))) return md5;
  debugTrace("download-info MD5 is not an MD5 text: " + md5.substr(0, kMaxKeptMd5Length));
  if (md5.size() > kMaxKeptMd5Length) md5.resize(kMaxKeptMd5Length);
  return md5;
}

std::string ReadDownloadInfoUrl(const std::filesystem::path& infoFile, unsigned ansiCodePage) {
  const std::string url = trimControl(readIni(infoFile, kOptionSection, "URL", ansiCodePage));
  if (usableSetupUrl(url)) return url;
  if (!url.empty()) debugTrace("download-info URL not usable: " + url.substr(0, 200));
  // A rejected or missing URL yields the built-in address, so the result is never empty.
  return BuiltinSetupUrl();
}

std::string ReadTestValue(const std::filesystem::path& testFile, std::string_view key,
                          unsigned ansiCodePage) {
  return readIni(testFile, kTestSection, key, ansiCodePage);
}

bool TestValueUsable(std::string_view value) {
  return utf16Length(value) >= 2;
}

bool CheckSetupMD5(Machine& machine, const std::string& lastMD5, const std::string& currMD5,
                   const std::string& setupFile) {
  // A match leaves the setup in place so the earlier download can be resumed.
  if (equalsIgnoreCase(lastMD5, currMD5)) return true;
  const std::string log(kInstallerLogName);
  WriteLogLine(machine, "LastMD5: " + lastMD5, log);
  WriteLogLine(machine, "CurrMD5: " + currMD5, log);
  WriteLogLine(machine, "Delete setup file: " + setupFile, log);
  // Only the setup file is removed here; its state file is left to the downloader.
  removeIfExists(machine, setupFile);
  return false;
}

void DeleteDownloadFiles(const Machine& machine, std::string_view downloadPath) {
  const DownloadFiles files = downloadFiles(downloadPath);
  // The test file is not among these, so local overrides survive a successful installation.
  removeIfExists(machine, files.infoFile);
  removeIfExists(machine, files.setupFile);
  removeIfExists(machine, files.stateFile);
}

}  // namespace kvr
