// The installer window on the Windows API: borderless, dark, one page at a time (Main,
// InstallOption, Recom, Download, Finished), moved by its surfaces. Every control a person can
// act on is a real child window (button, edit, combo box, link line), owner-drawn for the skin,
// whose window text is its caption in the current language (an icon-only button's is its hint),
// so the system's accessibility names it. Places, colours and type come from app/window_design.h.
// It is a thin face over the page flow: it shows what the flow tells it and hands every user
// action to the flow through WindowCommands.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/installer_page.h"
#include "app/progress_view.h"
#include "app/views.h"
#include "app/window_commands.h"
#include "app/window_design.h"
#include "install/feature_carousel.h"
#include "ui_win32/control_form.h"
#include "ui_win32/link_line.h"
#include "ui_win32/shell_parts.h"
#include "ui_win32/skin.h"
#include "ui_win32/win32_api.h"

namespace kvr {

class Machine;

namespace win32 {

class MainWindow final : public MainWindowView, public ProgressView {
 public:
  explicit MainWindow(const Machine& machine);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void setCommands(WindowCommands commands) { commands_ = std::move(commands); }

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

  // Puts the Recom page on show (the place of the offer pages).
  void showOfferPage();

  // For tests and the screenshot tour.
  HWND handle() const { return window_; }
  // The child window of a component ("lbl_AgreenInstall"); nullptr when there is none.
  HWND control(std::string_view name) const;
  // The children a person can act on: buttons, the path field, the language box, the links.
  std::vector<HWND> actionableControls() const;
  // The text a drawn label shows ("lbl_MainpgTitle", "lblDownloadpgInstalling", ...).
  std::string labelText(std::string_view name) const;
  std::string currentPageName() const;
  InstallerPage currentPage() const { return page_; }
  const std::string& trayTip() const { return trayTip_; }
  std::pair<int, int> taskbarProgress() const { return taskbar_; }
  int barPosition() const { return barPosition_; }
  int carouselSlide() const { return slide_; }
  void showSlide(int n);
  // The slide on show stops moving, fully in (for pictures of the page).
  void holdCarouselStill();
  // When set, "Browse..." answers with it instead of the system's folder chooser.
  std::function<std::string(const std::string& title)> folderChooser;
  // Controls whose caption does not fit them (for the screenshot tour).
  std::vector<std::string> clippedCaptions();

 private:
  enum class Kind { kButton, kEdit, kComboBox, kLinkLine };
  struct Control {
    std::string name;
    InstallerPage page;
    Kind kind;
    Role role;
    design::Box box;
    HWND hwnd = nullptr;
    std::string caption;  // a text button's caption (its window text)
    std::string hint;
    bool shown = true;  // on its page
    bool checked = false;
    bool hover = false;
    std::function<void()> pressed;
  };
  struct Label {
    std::string name;
    InstallerPage page;
    std::string text;
    design::Box box;
    int pixels;
    bool semiBold;
    design::Colour colour;
    UINT format;
    bool shown = true;
  };

  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK controlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR data);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  bool preTranslate(MSG& message);

  Control& addButton(std::string name, InstallerPage page, Role role, std::string caption,
                     std::function<void()> pressed);
  Control& addChild(std::string name, InstallerPage page, Kind kind, const wchar_t* type,
                    DWORD style);
  Label& addLabel(std::string name, InstallerPage page, std::string text, int pixels, bool semiBold,
                  design::Colour colour, UINT format);
  Control& find(std::string_view name);
  const Control* findControl(std::string_view name) const;
  Label& label(std::string_view name);
  void buildPages();
  void buildForm();
  void setCaption(Control& control, const std::string& caption);
  void setHint(Control& control, const std::string& hint);
  void setControlShown(Control& control, bool shown);

  void relayout();
  void placeChildren();
  void showPage(InstallerPage page);
  void focusFirstControl();
  void paint(HDC dc);
  void paintBackdrop(HDC dc, InstallerPage page);
  void rebuildBackdrop();
  void drawItem(const DRAWITEMSTRUCT& item);
  void command(int id, int code, HWND from);
  void pathEdited();
  void languageChosen();
  void carouselTick();
  void applyDpi(int dpi);
  void call(const std::function<void()>& action);

  const Machine& machine_;
  WindowCommands commands_;
  HWND window_ = nullptr;
  Skin skin_;
  std::unique_ptr<ControlForm> form_;
  std::unique_ptr<LinkLine> licenseLine_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<Label> labels_;
  HBRUSH fieldBrush_ = nullptr;
  HBITMAP backdrop_ = nullptr;
  InstallerPage backdropPage_ = InstallerPage::kMain;
  int backdropDpi_ = 0;

  InstallerPage page_ = InstallerPage::kMain;
  bool hasWelcomeOffers_ = false;
  bool finishedSuccess_ = false;
  bool settingPath_ = false;
  HWND lastFocus_ = nullptr;  // the control that has (or last had) the focus
  int appliedLanguage_ = -1;
  const TLanguage* language_ = nullptr;
  int barPosition_ = 0;
  std::string trayTip_;
  std::pair<int, int> taskbar_{0, 0};
  TaskbarProgress taskbarButton_;
  TrayIcon tray_;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;

  std::array<CarouselSlideText, kCarouselSlideCount> slides_{};
  std::array<int, kCarouselSlideCount> slideTitlePixels_{};
  int slide_ = 0;
  double slideProgress_ = 1.0;
  ULONGLONG slideStart_ = 0;
  bool carouselMoving_ = false;
};

}  // namespace win32
}  // namespace kvr
