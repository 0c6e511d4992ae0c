// Views without a window: silent runs, builds without the window toolkit, and tests. The notice
// writes its text to a stream (standard error) and answers every question with "No"; the main
// window keeps what the page flow and the start-up set so that it can be read back.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/views.h"

namespace kvr {

class HeadlessNoticeView final : public NoticeView {
 public:
  explicit HeadlessNoticeView(std::ostream& out) : out_(out) {}
  bool showNotice(NoticeIcon icon, const std::string& text, NoticeButtons buttons) override;

  // Every text shown so far, in order.
  const std::vector<std::string>& shown() const { return shown_; }

 private:
  std::ostream& out_;
  std::vector<std::string> shown_;
};

class HeadlessLoadingView final : public LoadingView {
 public:
  void showLoading(const std::string& text) override { shownTexts_.push_back(text); }
  const std::vector<std::string>& shownTexts() const { return shownTexts_; }

 private:
  std::vector<std::string> shownTexts_;
};

enum class HeadlessPage { kMain, kInstallOption, kDownload };

class HeadlessMainWindow final : public MainWindowView {
 public:
  void setLanguageBox(std::span<const LanguageBoxEntry> entries, int selected) override;
  void selectLanguage(int index) override { selectedLanguage_ = index; }
  bool applyLanguage(TLanguage& language) override;
  std::string installNowCaption() const override { return installNowCaption_; }
  void setWindowTexts(const WindowTexts& texts) override { texts_ = texts; }
  void setInstallOptions(bool desktopIcon, bool taskbarPin) override;
  bool desktopIconChecked() const override { return desktopIcon_; }
  bool taskbarPinChecked() const override { return taskbarPin_; }
  std::string pathText() const override { return pathText_; }
  void setPathText(const std::string& text) override { pathText_ = text; }
  void lockDestination() override { destinationLocked_ = true; }
  std::string chooseFolder(const std::string& title) override;
  void setInstallButtonsEnabled(bool enabled) override { installButtonsEnabled_ = enabled; }
  void showInstallOptionPage() override { page_ = HeadlessPage::kInstallOption; }
  void layoutMainPage(bool hasWelcomeOffers) override;
  void showDownloadPage() override { page_ = HeadlessPage::kDownload; }
  void restoreToFront() override {}
  void showWindow() override { shown_ = true; }

  // What the start-up and the page flow left in the window.
  int selectedLanguage() const { return selectedLanguage_; }
  int languageCount() const { return languageCount_; }
  const WindowTexts& texts() const { return texts_; }
  bool destinationLocked() const { return destinationLocked_; }
  bool installButtonsEnabled() const { return installButtonsEnabled_; }
  HeadlessPage page() const { return page_; }
  bool shown() const { return shown_; }
  // The folder the next "Browse..." answers with (empty: cancelled), and the title it had.
  void setFolderAnswer(const std::string& folder) { folderAnswer_ = folder; }
  const std::string& folderDialogTitle() const { return folderDialogTitle_; }

 private:
  int languageCount_ = 0;
  int selectedLanguage_ = -1;
  std::string installNowCaption_ = "Install Now";
  WindowTexts texts_;
  bool desktopIcon_ = true;
  bool taskbarPin_ = true;
  std::string pathText_;
  bool destinationLocked_ = false;
  bool installButtonsEnabled_ = true;
  HeadlessPage page_ = HeadlessPage::kMain;
  bool shown_ = false;
  std::string folderAnswer_;
  std::string folderDialogTitle_;
};

}  // namespace kvr
