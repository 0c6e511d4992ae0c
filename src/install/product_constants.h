// The fixed names and numbers of the installer and the product it installs.
#pragma once

#include <cstdint>
#include <string_view>

namespace kvr {

inline constexpr std::string_view kProductName = "Kelvra Screen Recorder";
inline constexpr std::string_view kApplicationTitle = "Kelvra Screen Recorder Installer";
inline constexpr std::string_view kProductCode = "KVR";
inline constexpr std::string_view kProductTag = "kvr4";
inline constexpr std::string_view kInstallerMutexName = "_KVR4_Installer";
inline constexpr std::string_view kLanguageSectionPrefix = "KVR";

// Files in the download folder.
inline constexpr std::string_view kSetupFileName = "KVR_Setup.exe";
inline constexpr std::string_view kDownloadInfoFileName = "dl-info-kvrnew.upt";

// The installer's logs lie in this sub-folder of the common application-data folder.
inline constexpr std::string_view kLogSubFolder = "\\Orbolt\\VDXDownloader\\";
inline constexpr std::string_view kInstallerLogName = "VDXInstaller_Downloader.log";
inline constexpr std::string_view kProductExecutable = "Kelrec.exe";

// Where the request layer caches the backup-host lists (a sub-folder of the common
// application-data folder) and saves the user's country (a key of the machine and user hives).
inline constexpr std::string_view kHostCacheFolder = "Kelvra\\BkListData";
inline constexpr std::string_view kHostCacheRegistryKey = "\\SOFTWARE\\Kelvra";

// The folder the product lives in; appended to any destination that does not end with it.
inline constexpr std::string_view kProductFolderName = "Kelvra Screen Recorder";

// The product's uninstall key (HKEY_LOCAL_MACHINE, 32-bit view) and its folder value.
inline constexpr std::string_view kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvra Screen Recorder_is1";
inline constexpr std::string_view kInstallLocationValue = "InstallLocation";

// The installer's version when its own file cannot be read.
inline constexpr std::string_view kFallbackInstallerVersion = "4.0.0.1";

// Free space a drive needs: for the product (and the system drive), for the downloads.
inline constexpr std::uint64_t kInstallSpaceBytes = 734'003'200;   // 700 MiB
inline constexpr std::uint64_t kDownloadSpaceBytes = 125'829'120;  // 120 MiB

}  // namespace kvr
