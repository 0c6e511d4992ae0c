// The narrow faces of the installer's windows that the start-up and the page flow drive. Neither
// sees a window toolkit: the Qt views implement these, and headless_views.h has the ones for
// silent runs and tests.
#pragma once

#include <span>
#include <string>

#include "app/window_texts.h"
#include "i18n/language_names.h"

namespace kvr {

class TLanguage;

enum class NoticeIcon { kWarning = 0, kQuestion = 1 };
enum class NoticeButtons { kOk = 0, kYesNo = 1 };

// The program's only message box.
class NoticeView {
 public:
  virtual ~NoticeView() = default;
  // Shows the (already translated and composed) text modally and returns when it closes: true
  // only after "Yes" ("No", "OK" and the close button give false).
  virtual bool showNotice(NoticeIcon icon, const std::string& text, NoticeButtons buttons) = 0;
};

// The loading window that keeps the user waiting while the offers are fetched.
class LoadingView {
 public:
  virtual ~LoadingView() = default;
  // Shows the waiting text modally; returns when the fetch is done or its time is up.
  virtual void showLoading(const std::string& text) = 0;
};

// The main window as the start-up and the destination checks need it.
class MainWindowView {
 public:
  virtual ~MainWindowView() = default;

  // The language box: its entries in order and the selected one (set by the program: not a
  // user's choice, no change event).
  virtual void setLanguageBox(std::span<const LanguageBoxEntry> entries, int selected) = 0;
  virtual void selectLanguage(int index) = 0;
  // The language pass over the window's components; false when it ended early.
  virtual bool applyLanguage(TLanguage& language) = 0;
  // The caption of "Install Now" as the language pass left it.
  virtual std::string installNowCaption() const = 0;
  virtual void setWindowTexts(const WindowTexts& texts) = 0;

  virtual void setInstallOptions(bool desktopIcon, bool taskbarPin) = 0;
  virtual bool desktopIconChecked() const = 0;
  virtual bool taskbarPinChecked() const = 0;

  // The path field. Text set here comes from the program and is shown as it is; the character
  // filter (install/path_filter.h) is for what the user types or pastes.
  virtual std::string pathText() const = 0;
  virtual void setPathText(const std::string& text) = 0;
  // An existing installation: the field and "Browse..." disabled, "Customize..." hidden.
  virtual void lockDestination() = 0;
  // Asks the user for a folder (title on the dialog); empty when nothing was chosen.
  virtual std::string chooseFolder(const std::string& title) = 0;

  // "Install" and "Install Now".
  virtual void setInstallButtonsEnabled(bool enabled) = 0;
  virtual void showInstallOptionPage() = 0;
  virtual void layoutMainPage(bool hasWelcomeOffers) = 0;
  // Before the download starts: the language box hidden, the feature carousel on its first
  // slide, the Download page on show.
  virtual void showDownloadPage() = 0;
  // Restores the window when minimised and brings it to the front.
  virtual void restoreToFront() = 0;

  // The window appears for the first time (interactive mode only).
  virtual void showWindow() = 0;
};

}  // namespace kvr
