/*
 * Builds the main window's texts from the active language: each text is looked up by key with an
 * English default, and the product name is filled into those that carry a placeholder.
 * composeWindowTexts gathers them all in one pass and reuses progressText for the first progress
 * line, so that line matches the later updates.
 */
#include "app/window_texts.h"

#include "base/text.h"
#include "i18n/compose_text.h"
#include "i18n/language.h"
#include "install/product_constants.h"

namespace kvr {

namespace {

constexpr std::string_view kWindowForm = "frmKVRDownloader";

}  // namespace

std::string productMessage(const TLanguage& language, std::string_view key,
                           std::string_view defaultText) {
  return composeText(language.GetMessage(key, defaultText), kProductName);
}

WindowTexts composeWindowTexts(const TLanguage& language, std::string_view languageName,
                               std::string_view installNowCaption) {
  const std::string section = language.FormSection(kWindowForm);
  WindowTexts texts;
  texts.caption =
      composeText(language.GetText(section, "lblCaption.Caption", "%s Installer"), kProductName);
  // The licence message carries two placeholders, %s1 and %s2, which composeLicenseText is given
  // the Install Now caption and the product name for.
  texts.license = composeLicenseText(
      language.GetMessage("M_License",
                          "By clicking %s1, you agree to install %s2 and accept its "
                          "<a>EULA</a> & <a>Privacy Policy</a>."),
      installNowCaption, kProductName);
  texts.taskbarPin = language.GetMessage("M_cbxTaskbar", "Pin to taskbar");
  texts.desktopIcon = language.GetText(section, "cbxCreateIcon.Caption", "Create a desktop icon");
  texts.mainTitle = productMessage(language, "M_MainpgTitle", "Ready to install %s");
  // The page starts at 0 %, e.g. "Installing: 0%" with the English default.
  texts.installing = progressText(language, languageName, 0);
  texts.trayTip = productMessage(language, "M_TrayTips", "Installing %s...");
  return texts;
}

std::string transferWaitingText(const TLanguage& language) {
  return language.GetMessage("M_DownloadpgWaiting", "Waiting for the server, reconnecting...");
}

std::string progressText(const TLanguage& language, std::string_view languageName, int percent) {
  // For Arabic the language's message is bypassed: a fixed Arabic text is returned, with the
  // percent sign at its front and the number at its end.
  if (equalsIgnoreCase(languageName, "Arabic")) {
    return "%\u062A\u062B\u0628\u064A\u062A: " + std::to_string(percent);
  }
  return language.GetMessage("M_DownloadpgInstall", "Installing") + ": " + std::to_string(percent) +
         "%";
}

}  // namespace kvr
