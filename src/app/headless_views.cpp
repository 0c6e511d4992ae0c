/*
 * Stands in for the notice and the main window when there is no window: notices are printed and
 * recorded, and the main window only stores what it is told.
 */
#include "app/headless_views.h"

#include "i18n/language.h"

namespace kvr {

bool HeadlessNoticeView::showNotice(NoticeIcon /*icon*/, const std::string& text,
                                    NoticeButtons /*buttons*/) {
  shown_.push_back(text);
  out_ << text << '\n';
  out_.flush();
  // false is the answer to every question, read as No.
  return false;
}

void HeadlessMainWindow::setLanguageBox(std::span<const LanguageBoxEntry> entries, int selected) {
  languageCount_ = static_cast<int>(entries.size());
  selectedLanguage_ = selected;
}

bool HeadlessMainWindow::applyLanguage(TLanguage& language) {
  // The current caption goes in as GetText's default, so it stays when the language has no entry
  // for the key.
  installNowCaption_ = language.GetText(language.FormSection("frmKVRDownloader"),
                                        "lbl_AgreenInstall.Caption", installNowCaption_);
  return true;
}

void HeadlessMainWindow::setInstallOptions(bool desktopIcon, bool taskbarPin) {
  desktopIcon_ = desktopIcon;
  taskbarPin_ = taskbarPin;
}

std::string HeadlessMainWindow::chooseFolder(const std::string& title) {
  folderDialogTitle_ = title;
  // Gives the same folder on every call until setFolderAnswer changes it.
  return folderAnswer_;
}

void HeadlessMainWindow::layoutMainPage(bool /*hasWelcomeOffers*/) {
  page_ = HeadlessPage::kMain;
}

}  // namespace kvr
