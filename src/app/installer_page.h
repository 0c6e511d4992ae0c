// The pages of the installer window and the moves between them. The window shows one page at a
// time; the page flow (installer_page_flow.h) is the only one that changes it, and only along
// the moves this table allows.
#pragma once

#include <string_view>

namespace kvr {

enum class InstallerPage {
  kMain,           // "Install Now", "Customize...", the welcome offers
  kInstallOption,  // the destination folder and the two options
  kRecom,          // one offer page at a time
  kDownload,       // the download and the setup run with their progress bar
  kFinished,       // success ("Run Now") or failure ("Close")
};

// Whether the window may go from one page to the other. Main, InstallOption and Recom may show
// themselves again (a new layout, a notice, the next offer); the Download page leads only to the
// Finished page, and the Finished page only back to the Download page ("Try again" after a
// failure; the page flow offers it only then): otherwise the installer ends from it.
constexpr bool isPageMove(InstallerPage from, InstallerPage to) {
  using enum InstallerPage;
  switch (from) {
    case kMain:
    case kInstallOption:
      return to != kFinished;
    case kRecom:
      return to == kRecom || to == kDownload;
    case kDownload:
      return to == kFinished;
    case kFinished:
      return to == kDownload;
  }
  return false;
}

// The page's name for traces ("Main", "Download", ...).
constexpr std::string_view pageName(InstallerPage page) {
  switch (page) {
    case InstallerPage::kMain:
      return "Main";
    case InstallerPage::kInstallOption:
      return "InstallOption";
    case InstallerPage::kRecom:
      return "Recom";
    case InstallerPage::kDownload:
      return "Download";
    case InstallerPage::kFinished:
      return "Finished";
  }
  return "?";
}

}  // namespace kvr
