// The installer window: borderless, dark, one page at a time in a stacked widget (Main,
// InstallOption, Recom, Download, Finished). It is a thin face over the page flow: it shows what
// the flow tells it (MainWindowView, ProgressView) and hands every user action to the flow
// through WindowActions. Every component carries its design name as objectName, so the language
// files set its texts unchanged.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/progress_view.h"
#include "app/views.h"
#include "app/window_commands.h"
#include "app/window_design.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QSystemTrayIcon;

namespace kvr {

class EventLoop;
class FeatureCarouselView;
class InstallerPageFlow;
class Machine;
class TLanguage;
class WidgetForm;

// The window's controls speak to the page flow through the toolkit-free commands.
using WindowActions = WindowCommands;

class MainWindow final : public QWidget, public MainWindowView, public ProgressView {
 public:
  static constexpr int kWidth = design::kWindowWidth;
  static constexpr int kHeight = design::kWindowHeight;

  explicit MainWindow(const Machine& machine, QWidget* parent = nullptr);
  ~MainWindow() override;

  void setActions(WindowActions actions) { actions_ = std::move(actions); }

  // MainWindowView
  void setLanguageBox(std::span<const LanguageBoxEntry> entries, int selected) override;
  void selectLanguage(int index) override;
  bool applyLanguage(TLanguage& language) override;
  std::string installNowCaption() const override;
  void setWindowTexts(const WindowTexts& texts) override;
  void setInstallOptions(bool desktopIcon, bool taskbarPin) override;
  bool desktopIconChecked() const override;
  bool taskbarPinChecked() const override;
  std::string pathText() const override;
  void setPathText(const std::string& text) override;
  void lockDestination() override;
  std::string chooseFolder(const std::string& title) override;
  void setInstallButtonsEnabled(bool enabled) override;
  void showInstallOptionPage() override;
  void layoutMainPage(bool hasWelcomeOffers) override;
  void showDownloadPage() override;
  void restoreToFront() override;
  void showWindow() override;

  // ProgressView
  void showProgress(int position, const std::string& text) override;
  void reportTaskbar(int position, int total) override;
  void setDownloadCloseEnabled(bool enabled) override;
  void setInstallNowEnabled(bool enabled) override;
  void showFinishedPage(const FinishedPageDecision& decision) override;
  void hideWindow() override;
  std::string closeHint() const override;

  // The page on show ("PageTab_Main", ...), the tray tooltip and the taskbar progress, for
  // tests and the screenshot tour.
  QString currentPageName() const;
  QString trayTip() const { return trayTip_; }
  std::pair<int, int> taskbarProgress() const { return taskbar_; }
  FeatureCarouselView* carousel() const { return carousel_; }
  // The host panel of the offer pages, and the Main page's panel of the welcome offers.
  QWidget* offerHost() const { return offerHost_; }
  QWidget* welcomePanel() const { return welcomePanel_; }
  // Called when the Main page is laid out with welcome offers, before their panel shows: the
  // place to build the welcome frame in welcomePanel().
  std::function<void()> welcomeShown;
  // Puts the Recom page on show (the offer frame is already in offerHost()).
  void showOfferPage();
  // The folder dialog's answer, for tests: when set, "Browse..." answers with it at once.
  std::function<std::string(const std::string& title)> folderChooser;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPushButton* makeButton(QWidget* parent, std::string_view name, const char* role);
  QPushButton* makeCloseButton(QWidget* parent, std::string_view name);
  QLabel* makeLabel(QWidget* parent, std::string_view name, const char* role = nullptr);
  void buildMainPage();
  void buildOptionPage();
  void buildRecomPage();
  void buildDownloadPage();
  void buildFinishedPage();
  void buildForm();
  void showPage(QWidget* page);
  void setProgressText(const std::string& text);
  // The composed layout: centred controls, hints for cut captions, accessible names.
  void relayout();
  // The Main page from the logo down, with or without the welcome offers' panel; its title.
  void layoutMain();
  void layoutMainTitle();
  // The Finished page: title, description, the cause of a failure, the buttons below them.
  void layoutFinishedPage();
  void refreshAccessibleNames();
  void call(const std::function<void()>& action);
  void raiseWindow();

  const Machine& machine_;
  WindowActions actions_;
  std::unique_ptr<WidgetForm> form_;
  const TLanguage* language_ = nullptr;
  bool hasWelcomeOffers_ = false;
  int logoShown_ = 150;  // the Main page's logo, as drawn
  QString trayTip_;
  std::pair<int, int> taskbar_{0, 0};
  // The path field's text after the last edit or the program's last setting: what an edit
  // inserted is judged against it.
  std::string pathShown_;
  QPointer<QSystemTrayIcon> tray_;

  QWidget* surface_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QLabel* caption_ = nullptr;

  QWidget* mainPage_ = nullptr;
  QLabel* mainLogo_ = nullptr;
  QLabel* mainTitle_ = nullptr;
  QPushButton* installNow_ = nullptr;
  QLabel* license_ = nullptr;
  QPushButton* customize_ = nullptr;
  QComboBox* languageBox_ = nullptr;
  QPushButton* mainClose_ = nullptr;
  QWidget* welcomePanel_ = nullptr;

  QWidget* optionPage_ = nullptr;
  QLabel* optionTitle_ = nullptr;
  QLabel* choosePath_ = nullptr;
  QLineEdit* path_ = nullptr;
  QPushButton* browse_ = nullptr;
  QLabel* besides_ = nullptr;
  QCheckBox* desktopIcon_ = nullptr;
  QCheckBox* taskbarPin_ = nullptr;
  QPushButton* optionInstall_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* optionClose_ = nullptr;

  QWidget* recomPage_ = nullptr;
  QWidget* offerHost_ = nullptr;

  QWidget* downloadPage_ = nullptr;
  QLabel* downloadTitle_ = nullptr;
  QLabel* downloadDescription_ = nullptr;
  FeatureCarouselView* carousel_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QLabel* installing_ = nullptr;
  QPushButton* minimize_ = nullptr;
  QPushButton* downloadClose_ = nullptr;

  QWidget* finishedPage_ = nullptr;
  QLabel* logoOk_ = nullptr;
  QLabel* logoError_ = nullptr;
  QLabel* finishedTitle_ = nullptr;
  QLabel* finishedDescription_ = nullptr;
  QPushButton* runNow_ = nullptr;
  QPushButton* finishedClose_ = nullptr;
  QLabel* finishedCause_ = nullptr;
  QPushButton* retry_ = nullptr;
  QPushButton* finishedCornerClose_ = nullptr;
};

// The licence line's text as rich text: "<a>" items become links "0" and "1", everything else
// is shown literally.
QString licenseRichText(const std::string& text);

}  // namespace kvr
