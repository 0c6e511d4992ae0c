// The main window's texts that are composed in code from the language after every language pass:
// product name filled in, the licence line built around the "Install Now" caption.
#pragma once

#include <string>
#include <string_view>

namespace kvr {

class TLanguage;

struct WindowTexts {
  std::string caption;      // lblCaption, also the folder dialog's title
  std::string license;      // InstallLicense, with its two <a> links
  std::string taskbarPin;   // cbxTaskbar
  std::string desktopIcon;  // cbxCreateIcon
  std::string mainTitle;    // lbl_MainpgTitle
  std::string installing;   // lblDownloadpgInstalling: the progress text at 0 %
  std::string trayTip;      // the tray icon's tooltip
};

WindowTexts composeWindowTexts(const TLanguage& language, std::string_view languageName,
                               std::string_view installNowCaption);

// The Download page's progress text for a percentage: "Installing: 67%" (a fixed text in
// Arabic).
std::string progressText(const TLanguage& language, std::string_view languageName, int percent);

// What the progress text adds while the download waits for data: "Waiting for the server,
// reconnecting...".
std::string transferWaitingText(const TLanguage& language);

// A message of the language with the product name filled in.
std::string productMessage(const TLanguage& language, std::string_view key,
                           std::string_view defaultText);

}  // namespace kvr
