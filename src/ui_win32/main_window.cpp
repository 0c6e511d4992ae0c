/*
 * Builds the installer's single borderless window. It holds owner-drawn child controls and painted
 * labels for several pages, only one shown at a time, laid out in design units and scaled through
 * skin_ at the window's DPI. The constructor builds every page up front, registers the
 * translatable parts in form_, lays out and shows Main. The flow then drives the window through
 * view methods that update Control and Label records, then relayout or invalidate. Painting starts
 * from a per-page backdrop bitmap, which owner-drawn buttons and the link line also copy under
 * themselves. Actions go back to the flow through commands_.
 */
#include "ui_win32/main_window.h"

#include <algorithm>

#include "app/installer_page.h"
#include "i18n/language.h"
#include "install/finish_decision.h"
#include "install/path_filter.h"
#include "ui_win32/artwork.h"
#include "ui_win32/dpi.h"

namespace kvr::win32 {

namespace {

namespace d = design;
namespace c = design::colour;
using enum InstallerPage;

constexpr wchar_t kClassName[] = L"KvrInstallerWindow";
// A control's id is this base plus its index in controls_, and command() inverts that to find the
// control.
constexpr int kFirstControlId = 100;
constexpr UINT_PTR kCarouselTimer = 1;
constexpr UINT kCarouselFrameMs = 30;

void registerClass(WNDPROC proc) {
  // The class carries double-click support and the program's 32-pixel icon.
  registerWindowClass({kClassName, proc, IDC_ARROW, CS_DBLCLKS, programIcon(32)});
}

// Centres horizontally in design units: a width of 300 in a window W wide starts at (W − 300) / 2.
d::Box centred(int width, int height, int top) {
  return {(d::kWindowWidth - width) / 2, top, width, height};
}

// Any page without its own picture, Install Options included, uses the Main background. kRecom
// gets no art at all in paintBackdrop.
Art backgroundOf(InstallerPage page) {
  switch (page) {
    case kDownload:
      return Art::kDownloadBackground;
    case kFinished:
      return Art::kFinishedBackground;
    default:
      return Art::kMainBackground;
  }
}

}  // namespace

// Order matters here. buildPages makes the controls that buildForm looks up by name, and relayout
// needs both the controls and the link line.
MainWindow::MainWindow(const Machine& machine) : machine_(machine) {
  registerClass(&MainWindow::windowProc);
  fieldBrush_ = CreateSolidBrush(rgb(c::kFieldFill));
  // Placed and sized by showWindow; made at the system's scale first.
  skin_.setDpi(systemDpi());
  window_ = CreateWindowExW(
      WS_EX_APPWINDOW | WS_EX_CONTROLPARENT, kClassName, L"Kelvra Screen Recorder Installer",
      WS_POPUP | WS_MINIMIZEBOX | WS_SYSMENU | WS_CLIPCHILDREN, 0, 0, skin_.px(d::kWindowWidth),
      skin_.px(d::kWindowHeight), nullptr, nullptr, GetModuleHandleW(nullptr), this);
  // Once the handle exists, the DPI of the window's own monitor replaces the system value and the
  // size is redone at it.
  skin_.setDpi(windowDpi(window_));
  SetWindowPos(window_, nullptr, 0, 0, skin_.px(d::kWindowWidth), skin_.px(d::kWindowHeight),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Icons at the system's large and small metrics. They are sent to the window here and destroyed
  // in the destructor.
  bigIcon_ = programIcon(GetSystemMetrics(SM_CXICON));
  smallIcon_ = programIcon(GetSystemMetrics(SM_CXSMICON));
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  buildPages();
  buildForm();
  relayout();
  showPage(kMain);
}

// The tray icon and the component names go first. User data is then cleared so messages during
// DestroyWindow reach DefWindowProcW, and GDI objects are freed after the window.
MainWindow::~MainWindow() {
  tray_.remove();
  for (const auto& control : controls_) clearComponentName(control->hwnd);
  if (window_) {
    KillTimer(window_, kCarouselTimer);
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (backdrop_) DeleteObject(backdrop_);
  DeleteObject(fieldBrush_);
  if (bigIcon_) DestroyIcon(bigIcon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
}

// --- Building --------------------------------------------------------------------------------

MainWindow::Control& MainWindow::addChild(std::string name, InstallerPage page, Kind kind,
                                          const wchar_t* type, DWORD style) {
  // A null type adopts the already created link line instead of making a window. Every control is
  // subclassed with this as its data, for hover tracking, focus repaints and path filtering.
  auto control = std::make_unique<Control>();
  control->name = std::move(name);
  control->page = page;
  control->kind = kind;
  // The first control gets id 100, the next 101, and so on; command() maps an id back by
  // subtracting the base.
  const int id = kFirstControlId + static_cast<int>(controls_.size());
  control->hwnd = type ? CreateWindowExW(0, type, L"", WS_CHILD | style, 0, 0, 10, 10, window_,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                         GetModuleHandleW(nullptr), nullptr)
                       : licenseLine_->handle();
  SetWindowSubclass(control->hwnd, &MainWindow::controlProc, 1, reinterpret_cast<DWORD_PTR>(this));
  setComponentName(control->hwnd, control->name);
  controls_.push_back(std::move(control));
  return *controls_.back();
}

// BS_OWNERDRAW makes the parent paint the button in drawItem, using its role, caption, hover and
// checked state.
MainWindow::Control& MainWindow::addButton(std::string name, InstallerPage page, Role role,
                                           std::string caption, std::function<void()> pressed) {
  Control& button =
      addChild(std::move(name), page, Kind::kButton, L"BUTTON", BS_OWNERDRAW | WS_TABSTOP);
  button.role = role;
  button.pressed = std::move(pressed);
  setCaption(button, caption);
  return button;
}

// Labels are not windows: paint draws them from these records. DT_NOPREFIX keeps "&" literal in
// every label.
MainWindow::Label& MainWindow::addLabel(std::string name, InstallerPage page, std::string text,
                                        int pixels, bool semiBold, design::Colour colour,
                                        UINT format) {
  labels_.push_back(Label{
      std::move(name), page, std::move(text), {}, pixels, semiBold, colour, format | DT_NOPREFIX});
  return labels_.back();
}

// Creates every control of every page in one pass. The position of each call fixes that control's
// id.
void MainWindow::buildPages() {
  // Returns a pointer to the Control, which lives in a unique_ptr and so keeps its address as
  // controls_ grows.
  auto closeButton = [this](std::string name, InstallerPage page) {
    Control& close = addButton(std::move(name), page, Role::kTitleClose, "",
                               [this] { call(commands_.requestClose); });
    close.box = d::kCloseButton;
    setHint(close, "Close");
    return &close;
  };
  constexpr UINT kCentre = DT_CENTER | DT_TOP;
  constexpr UINT kCentreWrap = DT_CENTER | DT_TOP | DT_WORDBREAK;

  // Main page. The caption label stays hidden: it names the window.
  addLabel("lblCaption", kMain, "Kelvra Screen Recorder Installer", d::type::kCaption, false,
           c::kCaption, kCentre)
      .shown = false;
  addLabel("lbl_MainpgTitle", kMain, "Ready to install Kelvra Screen Recorder", d::type::kTitle,
           true, c::kTitle, kCentreWrap);
  addButton(std::string(d::name::kInstallNow), kMain, Role::kPrimary, "Install Now",
            [this] { call(commands_.installNow); });
  // The id is computed before the matching addChild, so it equals the index addChild will give the
  // line.
  licenseLine_ = std::make_unique<LinkLine>(
      window_, kFirstControlId + static_cast<int>(controls_.size()), skin_,
      [this](HDC dc, const RECT& box) {
        // The page's picture under the line, in place.
        RECT place = box;
        // Maps the line's client rectangle into main-window coordinates so the matching part of
        // the backdrop is copied under it.
        MapWindowPoints(licenseLine_->handle(), window_, reinterpret_cast<POINT*>(&place), 2);
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, backdrop_);
        BitBlt(dc, 0, 0, box.right, box.bottom, source, place.left, place.top, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
      },
      [this](int link) {
        if (commands_.openLink) commands_.openLink(link);
      });
  // A null type: the link line's own window is adopted as this control.
  addChild(std::string(d::name::kLicense), kMain, Kind::kLinkLine, nullptr, 0);
  addButton(std::string(d::name::kCustomize), kMain, Role::kLink, "Customize...",
            [this] { call(commands_.customize); });
  Control& languages =
      addChild(std::string(d::name::kLanguageBox), kMain, Kind::kComboBox, WC_COMBOBOX,
               WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS);
  languages.box = d::kLanguageBox;
  closeButton(std::string(d::name::kMainClose), kMain);

  // Install Options page.
  addLabel("lbl_OptionTitle", kInstallOption, "Install Options", d::type::kTitle, true, c::kTitle,
           DT_LEFT | DT_TOP | DT_SINGLELINE)
      .box = d::kOptionTitle;
  addLabel("lbl_ChoosePath", kInstallOption, "Destination Folder:", d::type::kCaption, false,
           c::kCaption, DT_LEFT | DT_VCENTER | DT_SINGLELINE)
      .box = d::kChoosePath;
  addLabel("lbl_Besides", kInstallOption, "Besides installing, I also want to:", d::type::kCaption,
           false, c::kCaption, DT_LEFT | DT_VCENTER | DT_SINGLELINE)
      .box = d::kBesides;
  Control& path = addChild(std::string(d::name::kPath), kInstallOption, Kind::kEdit, WC_EDIT,
                           WS_TABSTOP | ES_AUTOHSCROLL);
  // Caps the text at 260 characters.
  SendMessageW(path.hwnd, EM_SETLIMITTEXT, 260, 0);
  addButton(std::string(d::name::kBrowse), kInstallOption, Role::kSecondary, "Browse...",
            [this] { call(commands_.browse); });
  for (const auto& [name, caption] : {std::pair{d::name::kDesktopIcon, "Create a desktop icon"},
                                      std::pair{d::name::kTaskbarPin, "Pin to taskbar"}}) {
    Control& box = addButton(std::string(name), kInstallOption, Role::kCheck, caption, nullptr);
    box.checked = true;
    // self is a stable pointer to the Control, so each toggle flips its own box and repaints it.
    Control* self = &box;
    box.pressed = [this, self] {
      self->checked = !self->checked;
      InvalidateRect(self->hwnd, nullptr, FALSE);
    };
  }
  // The pin box stays hidden until showInstallOptionPage shows it.
  find(d::name::kTaskbarPin).shown = false;
  addButton(std::string(d::name::kOptionInstall), kInstallOption, Role::kPrimary, "Install Now",
            [this] { call(commands_.installNow); });
  addButton(std::string(d::name::kBack), kInstallOption, Role::kLink, "Back",
            [this] { call(commands_.back); });
  closeButton(std::string(d::name::kOptionClose), kInstallOption);

  // Download page: the carousel's dots, the bar and its texts, minimise and close.
  for (int n = 0; n < kCarouselSlideCount; ++n) {
    Control& dot = addButton(std::string(d::name::kIndicators[static_cast<size_t>(n)]), kDownload,
                             Role::kIndicator, "", [this, n] { showSlide(n); });
    const d::Box place = d::indicatorBox(n);
    // The hit box is the indicator grown by 2 on every side and moved into window coordinates. A
    // dot at (10, 5), 8×8 inside the carousel, becomes 12×12 at carousel + (8, 3).
    dot.box = {d::kCarousel.x + place.x - 2, d::kCarousel.y + place.y - 2, place.width + 4,
               place.height + 4};
  }
  addLabel("lblDownloadpgInstalling", kDownload, "Installing: 0%", d::type::kCaption, false,
           c::kCaption, DT_LEFT | DT_VCENTER | DT_SINGLELINE)
      .box = d::kProgressText;
  addLabel("lbl_DownloadpgTitle", kDownload, "Installation is in progress...",
           d::type::kDownloadTitle, false, c::kTitle, kCentre | DT_SINGLELINE);
  addLabel("lbl_DownloadpgDes", kDownload, "Please wait while the program is being installed.",
           d::type::kCaption, false, c::kCaption, kCentre | DT_SINGLELINE);
  Control& minimize = addButton(std::string(d::name::kMinimize), kDownload, Role::kTitleMinimize,
                                "", [this] { ShowWindow(window_, SW_MINIMIZE); });
  minimize.box = d::kMinimizeButton;
  setHint(minimize, "Minimize");
  Control* downloadClose = closeButton(std::string(d::name::kDownloadClose), kDownload);
  // Close starts disabled on the Download page. setDownloadCloseEnabled changes that, and Escape
  // checks the same state.
  EnableWindow(downloadClose->hwnd, FALSE);

  // Finished page.
  addLabel("lbl_FinishpgTitle", kFinished, "", d::type::kTitle, true, c::kTitle,
           kCentre | DT_SINGLELINE);
  addLabel("lbl_FinishpgDes", kFinished, "", d::type::kCaption, false, c::kCaption, kCentreWrap);
  addLabel("lbl_FinishpgCause", kFinished, "", d::type::kCaption, false, c::kCaption, kCentreWrap);
  // The finished buttons start hidden. showFinishedPage chooses which ones to show and gives them
  // their captions.
  addButton(std::string(d::name::kRunNow), kFinished, Role::kPrimary, "", [this] {
    call(commands_.runNow);
  }).shown = false;
  addButton(std::string(d::name::kFinishedRetry), kFinished, Role::kPrimary, "", [this] {
    call(commands_.retry);
  }).shown = false;
  addButton(std::string(d::name::kFinishedClose), kFinished, Role::kSecondary, "", [this] {
    call(commands_.finishClose);
  }).shown = false;
  closeButton(std::string(d::name::kFinishedCornerClose), kFinished);

  // Every control gets the control font at the current DPI; applyDpi repeats this after a scale
  // change.
  for (const auto& control : controls_) {
    SendMessageW(control->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(skin_.font(d::type::kControl)),
                 FALSE);
  }
}

// Registers the translatable parts in a fixed order for the language pass. The accessors look
// their control or label up by name on every call, so they follow later relayouts. Parts not
// registered here get their texts from setWindowTexts, showFinishedPage or applyLanguage.
void MainWindow::buildForm() {
  form_ = std::make_unique<ControlForm>(std::string(d::name::kForm), window_);
  using K = ComponentKind;
  auto addLabelComponent = [this](const char* name) {
    // name points to a string literal, so capturing the pointer stays valid for the form's life.
    form_->add({name, K::kLabel, [this, name] { return label(name).text; },
                [this, name](const std::string& text) { label(name).text = text; }});
  };
  auto addButtonComponent = [this](std::string_view name, K kind, bool showsHint) {
    const std::string key(name);
    ComponentAccess access{key, kind, [this, key] { return find(key).caption; },
                           [this, key](const std::string& text) { setCaption(find(key), text); }};
    // Only buttons registered with showsHint get hint accessors, so only their components report
    // showsHint().
    if (showsHint) {
      access.hint = [this, key] { return find(key).hint; };
      access.setHint = [this, key](const std::string& text) { setHint(find(key), text); };
    }
    form_->add(std::move(access));
  };
  addLabelComponent("lblCaption");
  addLabelComponent("lbl_MainpgTitle");
  addButtonComponent(d::name::kInstallNow, K::kSkinnedImageButton, true);
  // The Customize button is registered as a label kind.
  addButtonComponent(d::name::kCustomize, K::kLabel, false);
  ComponentAccess languages{std::string(d::name::kLanguageBox), K::kComboBox};
  languages.comboBox = find(d::name::kLanguageBox).hwnd;
  form_->add(std::move(languages));
  addButtonComponent(d::name::kMainClose, K::kSkinnedImageButton, true);
  addLabelComponent("lbl_OptionTitle");
  addLabelComponent("lbl_ChoosePath");
  addButtonComponent(d::name::kBrowse, K::kSkinnedImageButton, true);
  addLabelComponent("lbl_Besides");
  addButtonComponent(d::name::kDesktopIcon, K::kCheckBox, false);
  addButtonComponent(d::name::kTaskbarPin, K::kCheckBox, false);
  addButtonComponent(d::name::kOptionInstall, K::kSkinnedImageButton, true);
  addButtonComponent(d::name::kBack, K::kLabel, false);
  addLabelComponent("lbl_DownloadpgTitle");
  addLabelComponent("lbl_DownloadpgDes");
  addButtonComponent(d::name::kMinimize, K::kSkinnedImageButton, true);
}

// Throws for an unknown name. findControl is the non-throwing lookup that returns null instead.
MainWindow::Control& MainWindow::find(std::string_view name) {
  for (auto& control : controls_) {
    if (control->name == name) return *control;
  }
  throw std::out_of_range("no control " + std::string(name));
}

const MainWindow::Control* MainWindow::findControl(std::string_view name) const {
  for (const auto& control : controls_) {
    if (control->name == name) return control.get();
  }
  return nullptr;
}

MainWindow::Label& MainWindow::label(std::string_view name) {
  for (Label& l : labels_) {
    if (l.name == name) return l;
  }
  throw std::out_of_range("no label " + std::string(name));
}

void MainWindow::setCaption(Control& control, const std::string& caption) {
  // Icon-only buttons keep their hint as the window text, so the window text names them instead of
  // an empty caption.
  control.caption = caption;
  // An icon-only button is named by its hint.
  const bool iconOnly = control.role == Role::kTitleClose || control.role == Role::kTitleMinimize ||
                        control.role == Role::kIndicator;
  if (!iconOnly) SetWindowTextW(control.hwnd, wide(caption).c_str());
  InvalidateRect(control.hwnd, nullptr, FALSE);
}

void MainWindow::setHint(Control& control, const std::string& hint) {
  control.hint = hint;
  const bool iconOnly = control.role == Role::kTitleClose || control.role == Role::kTitleMinimize ||
                        control.role == Role::kIndicator;
  if (iconOnly) SetWindowTextW(control.hwnd, wide(hint).c_str());
}

// Records the wish and shows the control only if its page is current; showPage applies the flag
// later for other pages. SW_SHOWNA shows without activating.
void MainWindow::setControlShown(Control& control, bool shown) {
  control.shown = shown;
  ShowWindow(control.hwnd, shown && control.page == page_ ? SW_SHOWNA : SW_HIDE);
}

// --- Layout ----------------------------------------------------------------------------------

void MainWindow::relayout() {
  // Sizes everything in design units from the current texts and DPI. placeChildren then converts
  // the sizes to pixels. Call it after any text, DPI or offers change.
  const d::MainPageTops tops = hasWelcomeOffers_ ? d::kMainTopsWithOffers : d::kMainTops;

  // The title keeps to one line while it fits, else it wraps within the limit.
  Label& title = label("lbl_MainpgTitle");
  SIZE size = skin_.measure(wide(title.text), title.pixels, true);
  // Example: a title measured 900 wide with a limit of 600 is measured again wrapping at 600, then
  // boxed 600 wide at the wrapped height.
  if (size.cx > d::kMaxControlWidth) {
    size = skin_.measure(wide(title.text), title.pixels, true, d::kMaxControlWidth);
    size.cx = d::kMaxControlWidth;
  }
  title.box = centred(size.cx, size.cy, tops.title);

  // The install buttons grow with their caption up to a limit; a cut caption shows in the hint.
  auto primary = [this](Control& button, int top, int least, int height) {
    // Caption width plus padding on both sides plus 4 of slack. A 120 caption with padding 20
    // wants 164, clamped between least and the limit.
    const int wanted = skin_.measure(wide(button.caption), d::type::kPrimary, true).cx +
                       2 * d::kPrimaryPadding + 4;
    button.box = centred(std::clamp(wanted, least, d::kMaxControlWidth), height, top);
  };
  primary(find(d::name::kInstallNow), tops.installNow, d::kPrimaryWidth, d::kPrimaryHeight);
  primary(find(d::name::kOptionInstall), d::kOptionInstallTop, d::kPrimaryWidth, d::kPrimaryHeight);

  Control& license = find(d::name::kLicense);
  const SIZE licenseSize =
      skin_.measure(licenseLine_->plainText(), d::type::kCaption, false, d::kWrapWidth);
  const Control& installNow = find(d::name::kInstallNow);
  // The line sits under the Install Now button plus a gap, at the wrap width, and is as tall as
  // its wrapped plain text plus 4.
  license.box = {(d::kWindowWidth - d::kWrapWidth) / 2, installNow.box.bottom() + d::kLicenseGap,
                 d::kWrapWidth, licenseSize.cy + 4};

  auto link = [this](Control& button, int top) {
    const SIZE text = skin_.measure(wide(button.caption), d::type::kLink);
    button.box = centred(text.cx + 2 * d::kLinkPadding + 4, text.cy + 6, top);
  };
  // Customize goes to its design top, or lower when the licence text pushes past it.
  link(find(d::name::kCustomize),
       std::max(tops.customize, license.box.bottom() + d::kCustomizeGap));
  link(find(d::name::kBack), d::kBackTop);

  for (auto [name, place] : {std::pair{d::name::kDesktopIcon, d::kDesktopIcon},
                             std::pair{d::name::kTaskbarPin, d::kTaskbarPin}}) {
    Control& box = find(name);
    const SIZE text = skin_.measure(wide(box.caption), d::type::kControl);
    // Width covers a 2-unit margin, the check mark, the spacing, the caption and 6 of slack.
    box.box = {place.x, place.y, 2 + d::kCheckMarkSize + d::kCheckSpacing + text.cx + 6,
               place.height};
  }
  Control& browse = find(d::name::kBrowse);
  const int browseWidth = std::max<int>(
      d::kBrowseLeastWidth,
      skin_.measure(wide(browse.caption), d::type::kSecondary).cx + 2 * d::kSecondaryPadding + 4);
  browse.box = {d::kWindowWidth - d::kBrowseRightMargin - browseWidth, d::kPathTop, browseWidth,
                d::kPathHeight};
  // The path field fills the space from its left edge to the gap before Browse, so a wider Browse
  // caption narrows the field.
  find(d::name::kPath).box = {d::kPathLeft, d::kPathTop,
                              browse.box.x - d::kPathBrowseGap - d::kPathLeft, d::kPathHeight};

  for (const char* name : {"lbl_DownloadpgTitle", "lbl_DownloadpgDes"}) {
    Label& l = label(name);
    const SIZE text = skin_.measure(wide(l.text), l.pixels, l.semiBold);
    // Single-line download texts are centred, no wider than the window.
    l.box = centred(
        std::min<int>(text.cx, d::kWindowWidth), text.cy,
        l.name == "lbl_DownloadpgTitle" ? d::kDownloadTitleTop : d::kDownloadDescriptionTop);
  }
  Label& finishedTitle = label("lbl_FinishpgTitle");
  const SIZE finishedSize = skin_.measure(wide(finishedTitle.text), finishedTitle.pixels, true);
  finishedTitle.box = centred(std::min<int>(finishedSize.cx, d::kWindowWidth), finishedSize.cy,
                              d::kFinishedTitleTop);
  Label& finishedText = label("lbl_FinishpgDes");
  const SIZE descriptionSize =
      skin_.measure(wide(finishedText.text), finishedText.pixels, false, d::kWrapWidth);
  finishedText.box = centred(d::kWrapWidth, descriptionSize.cy, d::kFinishedDescriptionTop);
  // After a failure its cause stands under the description, and the buttons make room for it.
  int buttonsTop = d::kFinishedButtonTop;
  Label& cause = label("lbl_FinishpgCause");
  // The cause shows only when it has text, and it then pushes the buttons below it.
  cause.shown = !cause.text.empty();
  if (cause.shown) {
    const SIZE causeSize = skin_.measure(wide(cause.text), cause.pixels, false, d::kWrapWidth);
    cause.box =
        centred(d::kWrapWidth, causeSize.cy, finishedText.box.bottom() + d::kFinishedCauseGap);
    buttonsTop = std::max(buttonsTop, cause.box.bottom() + d::kFinishedButtonsGap);
  }
  for (std::string_view name :
       {d::name::kRunNow, d::name::kFinishedClose, d::name::kFinishedRetry}) {
    Control& button = find(name);
    const Role role = button.role;
    const int padding = role == Role::kPrimary ? d::kPrimaryPadding : d::kSecondaryPadding;
    const int wanted =
        skin_
            .measure(wide(button.caption),
                     role == Role::kPrimary ? d::type::kPrimary : d::type::kSecondary,
                     role == Role::kPrimary)
            .cx +
        2 * padding + 4;
    // Each finished button is centred alone first. Retry and Close are moved side by side below
    // when retry is shown.
    button.box = centred(std::clamp(wanted, d::kFinishedButtonWidth, d::kFinishedButtonMaxWidth),
                         d::kFinishedButtonHeight, buttonsTop);
  }
  // "Try again" and "Close" stand side by side, the way out on the right.
  Control& retry = find(d::name::kFinishedRetry);
  if (retry.shown) {
    Control& close = find(d::name::kFinishedClose);
    // Example: widths 140 and 120, spacing 16, window 600 give left = (600 − 140 − 16 − 120) / 2 =
    // 162, with Close at 162 + 140 + 16 = 318.
    const int left =
        (d::kWindowWidth - retry.box.width - d::kFinishedButtonSpacing - close.box.width) / 2;
    retry.box.x = left;
    close.box.x = left + retry.box.width + d::kFinishedButtonSpacing;
  }

  // The carousel's titles take a smaller type rather than being cut.
  for (int n = 0; n < kCarouselSlideCount; ++n) {
    int pixels = d::kSlideTitlePixels;
    // Shrinks 2 pixels at a time until the title fits or the least size is reached. That least
    // size is kept even if the title is still too wide.
    while (pixels > d::kSlideTitleLeastPixels &&
           skin_.measure(wide(slides_[static_cast<size_t>(n)].title), pixels).cx >
               d::kSlideTitle.width) {
      pixels -= 2;
    }
    slideTitlePixels_[static_cast<size_t>(n)] = pixels;
  }
  placeChildren();
  InvalidateRect(window_, nullptr, FALSE);
}

void MainWindow::placeChildren() {
  for (const auto& control : controls_) {
    d::Box box = control->box;
    // The extra height is the open list's room.
    if (control->kind == Kind::kComboBox) box.height += 300;  // its drop-down list
    if (control->kind == Kind::kEdit) {
      // The field's frame is drawn by the window; the edit sits inside it, centred.
      const int line = skin_.measure(L"Ag", d::type::kControl).cy + 2;
      // The edit is inset 9 units on each side and is one text line plus 2 tall, centred
      // vertically in the field box.
      box = {box.x + 9, box.y + (box.height - line) / 2, box.width - 18, line};
    }
    SetWindowPos(control->hwnd, nullptr, skin_.px(box.x), skin_.px(box.y), skin_.px(box.width),
                 skin_.px(box.height), SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(control->hwnd, nullptr, FALSE);
  }
  HWND languages = find(d::name::kLanguageBox).hwnd;
  // Item −1 sets the height of the closed box's selection field, and item 0 sets the height of the
  // list entries.
  SendMessageW(languages, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
               skin_.px(d::kLanguageBox.height - 6));
  SendMessageW(languages, CB_SETITEMHEIGHT, 0, skin_.px(22));
}

// --- Pages -----------------------------------------------------------------------------------

void MainWindow::showPage(InstallerPage page) {
  // Shows only this page's controls that have shown set. The carousel timer runs only on Download.
  // The backdrop is rebuilt for the new page, and focus moves only while the window is visible.
  page_ = page;
  for (const auto& control : controls_) {
    ShowWindow(control->hwnd, control->page == page && control->shown ? SW_SHOWNA : SW_HIDE);
  }
  if (page == kDownload) {
    SetTimer(window_, kCarouselTimer, kCarouselFrameMs, nullptr);
  } else {
    KillTimer(window_, kCarouselTimer);
  }
  rebuildBackdrop();
  InvalidateRect(window_, nullptr, FALSE);
  if (IsWindowVisible(window_)) focusFirstControl();
}

void MainWindow::focusFirstControl() {
  // The first control of the page takes the focus, so Tab walks the page from its start.
  lastFocus_ = GetNextDlgTabItem(window_, nullptr, FALSE);
  if (lastFocus_) SetFocus(lastFocus_);
}

std::string MainWindow::currentPageName() const {
  // Page names are indexed by the page's enum value.
  return std::string(d::kPageNames[static_cast<size_t>(page_)]);
}

void MainWindow::showOfferPage() {
  showPage(kRecom);
}

// --- MainWindowView --------------------------------------------------------------------------

void MainWindow::setLanguageBox(std::span<const LanguageBoxEntry> entries, int selected) {
  HWND box = find(d::name::kLanguageBox).hwnd;
  // Entries are added in the order given, so an entry's index in the box is its position in
  // entries.
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  for (const LanguageBoxEntry& entry : entries) {
    SendMessageW(box, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(wide(std::string(entry.displayName)).c_str()));
  }
  selectLanguage(selected);
}

void MainWindow::selectLanguage(int index) {
  // Recorded as applied so that languageChosen does not treat this programmatic selection as the
  // user's choice.
  appliedLanguage_ = index;
  SendMessageW(find(d::name::kLanguageBox).hwnd, CB_SETCURSEL, index, 0);
}

bool MainWindow::applyLanguage(TLanguage& language) {
  language_ = &language;
  // ApplyTo's result says whether every component got a text; it is passed back to the caller.
  const bool complete = language.ApplyTo(*form_);
  slides_ = CarouselSlideTexts(language);
  for (int n = 0; n < kCarouselSlideCount; ++n) {
    // The dot is named by the slide it shows.
    setHint(find(d::name::kIndicators[static_cast<size_t>(n)]),
            slides_[static_cast<size_t>(n)].title);
  }
  // Runs after the new texts and slide titles are in place, so boxes fit them.
  relayout();
  return complete;
}

std::string MainWindow::installNowCaption() const {
  return findControl(d::name::kInstallNow)->caption;
}

void MainWindow::setWindowTexts(const WindowTexts& texts) {
  label("lblCaption").text = texts.caption;
  SetWindowTextW(window_, wide(texts.caption).c_str());
  // The options page's install button copies the Main button's caption as it stands at this
  // moment.
  setCaption(find(d::name::kOptionInstall), installNowCaption());
  Control& license = find(d::name::kLicense);
  license.caption = texts.license;
  // The link line takes the "<a>" items as its links 0 and 1.
  licenseLine_->setText(texts.license);
  setCaption(find(d::name::kTaskbarPin), texts.taskbarPin);
  setCaption(find(d::name::kDesktopIcon), texts.desktopIcon);
  label("lbl_MainpgTitle").text = texts.mainTitle;
  label("lblDownloadpgInstalling").text = texts.installing;
  // The other close buttons say what the Main page's says.
  const std::string hint = find(d::name::kMainClose).hint;
  for (std::string_view name :
       {d::name::kOptionClose, d::name::kDownloadClose, d::name::kFinishedCornerClose}) {
    setHint(find(name), hint);
  }
  trayTip_ = texts.trayTip;
  // The tray tip is stored and handed on with the small icon.
  tray_.setTip(window_, smallIcon_, trayTip_);
  relayout();
}

void MainWindow::setInstallOptions(bool desktopIcon, bool taskbarPin) {
  find(d::name::kDesktopIcon).checked = desktopIcon;
  find(d::name::kTaskbarPin).checked = taskbarPin;
  InvalidateRect(window_, nullptr, FALSE);
}

bool MainWindow::desktopIconChecked() const {
  return findControl(d::name::kDesktopIcon)->checked;
}

bool MainWindow::taskbarPinChecked() const {
  return findControl(d::name::kTaskbarPin)->checked;
}

std::string MainWindow::pathText() const {
  return windowText(findControl(d::name::kPath)->hwnd);
}

void MainWindow::setPathText(const std::string& text) {
  // Text from the program is shown as it is: no filter.
  settingPath_ = true;
  // The EN_CHANGE this triggers arrives while settingPath_ is set, so command() skips pathEdited.
  SetWindowTextW(find(d::name::kPath).hwnd, wide(text).c_str());
  settingPath_ = false;
}

void MainWindow::lockDestination() {
  EnableWindow(find(d::name::kPath).hwnd, FALSE);
  EnableWindow(find(d::name::kBrowse).hwnd, FALSE);
  // Hiding Customize removes the way to the options page as well.
  setControlShown(find(d::name::kCustomize), false);
}

std::string MainWindow::chooseFolder(const std::string& title) {
  // A set folderChooser replaces the shell dialog.
  if (folderChooser) return folderChooser(title);
  return chooseFolderWithShell(window_, title, pathText());
}

void MainWindow::setInstallButtonsEnabled(bool enabled) {
  EnableWindow(find(d::name::kInstallNow).hwnd, enabled);
  EnableWindow(find(d::name::kOptionInstall).hwnd, enabled);
}

void MainWindow::showInstallOptionPage() {
  setControlShown(find(d::name::kTaskbarPin), true);
  showPage(kInstallOption);
}

void MainWindow::layoutMainPage(bool hasWelcomeOffers) {
  hasWelcomeOffers_ = hasWelcomeOffers;
  relayout();
  showPage(kMain);
}

void MainWindow::showDownloadPage() {
  // The language box is hidden for the rest of the install, and the slides are reread from the
  // language in use.
  setControlShown(find(d::name::kLanguageBox), false);
  if (language_) {
    slides_ = CarouselSlideTexts(*language_);
    relayout();
  }
  showSlide(0);
  showPage(kDownload);
}

void MainWindow::restoreToFront() {
  if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
  if (!IsWindowVisible(window_)) return;
  HWND foreground = GetForegroundWindow();
  if (foreground == window_) return;
  // The system lets only the foreground's thread hand the foreground on: join its input first.
  const DWORD ours = GetCurrentThreadId();
  const DWORD theirs = foreground ? GetWindowThreadProcessId(foreground, nullptr) : ours;
  // Input is joined only with another thread's queue and detached at the end whatever happened in
  // between.
  const bool attached = theirs != ours && AttachThreadInput(ours, theirs, TRUE);
  BringWindowToTop(window_);
  SetForegroundWindow(window_);
  if (GetForegroundWindow() != window_) {
    // When the first try fails, the foreground lock timeout is read, set to zero for a second try,
    // then put back.
    DWORD timeout = 0;
    SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    BringWindowToTop(window_);
    SetForegroundWindow(window_);
    SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                          reinterpret_cast<PVOID>(static_cast<UINT_PTR>(timeout)), 0);
  }
  if (attached) AttachThreadInput(ours, theirs, FALSE);
}

void MainWindow::showWindow() {
  // Centred on the work area of the monitor it starts on, at that monitor's scale.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT area = monitor.rcWork;
  const int width = skin_.px(d::kWindowWidth);
  const int height = skin_.px(d::kWindowHeight);
  // Centred on the work area of the monitor the window is on, at the size for skin_'s current DPI.
  SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
  SetForegroundWindow(window_);
  focusFirstControl();
}

// --- ProgressView ----------------------------------------------------------------------------

void MainWindow::showProgress(int position, const std::string& text) {
  // The position is clamped to 0 to kBarRange. Only the strip from the bar's top to the text's
  // bottom is repainted.
  barPosition_ = std::clamp(position, 0, d::kBarRange);
  label("lblDownloadpgInstalling").text = text;
  const RECT bar = skin_.box({d::kProgressBar.x, d::kProgressBar.y, d::kProgressBar.width,
                              d::kProgressText.bottom() - d::kProgressBar.y});
  InvalidateRect(window_, &bar, FALSE);
}

void MainWindow::reportTaskbar(int position, int total) {
  taskbar_ = {position, total};
  // The value is kept in taskbar_ and shown on the taskbar button.
  taskbarButton_.show(window_, position, total);
}

void MainWindow::setDownloadCloseEnabled(bool enabled) {
  EnableWindow(find(d::name::kDownloadClose).hwnd, enabled);
}

void MainWindow::setInstallNowEnabled(bool enabled) {
  EnableWindow(find(d::name::kInstallNow).hwnd, enabled);
}

void MainWindow::showFinishedPage(const FinishedPageDecision& decision) {
  restoreToFront();
  finishedSuccess_ = decision.success;
  label("lbl_FinishpgTitle").text = decision.texts.title;
  label("lbl_FinishpgDes").text = decision.texts.description;
  label("lbl_FinishpgCause").text = decision.texts.cause;
  // Success uses Run now, failure uses Close; this is the button that takes the flow's caption.
  Control* action = &find(decision.success ? d::name::kRunNow : d::name::kFinishedClose);
  setCaption(*action, decision.texts.buttonCaption);
  find(d::name::kRunNow).shown = decision.success;
  find(d::name::kFinishedClose).shown = !decision.success;
  Control& retry = find(d::name::kFinishedRetry);
  setCaption(retry, decision.texts.retryCaption);
  // A non-empty retry caption shows Try again, which then takes the focus instead.
  retry.shown = !decision.texts.retryCaption.empty();
  if (retry.shown) action = &retry;
  relayout();
  showPage(kFinished);
  // lastFocus_ is set even while the window is hidden, so WM_SETFOCUS later returns to this
  // button.
  lastFocus_ = action->hwnd;
  if (IsWindowVisible(window_)) SetFocus(action->hwnd);
}

void MainWindow::hideWindow() {
  ShowWindow(window_, SW_HIDE);
}

std::string MainWindow::closeHint() const {
  return findControl(d::name::kMainClose)->hint;
}

// --- The carousel ----------------------------------------------------------------------------

void MainWindow::showSlide(int n) {
  // An out-of-range slide falls back to the first.
  if (n < 0 || n >= kCarouselSlideCount) n = 0;
  slide_ = n;
  slideProgress_ = 0.0;
  slideStart_ = GetTickCount64();
  // Restarts the slide's clock and its entrance, and marks only the chosen dot as checked.
  carouselMoving_ = true;
  for (int i = 0; i < kCarouselSlideCount; ++i) {
    Control& dot = find(d::name::kIndicators[static_cast<size_t>(i)]);
    dot.checked = i == n;
    InvalidateRect(dot.hwnd, nullptr, FALSE);
  }
  // Repaints only the carousel's area, from its top down to the bottom of the description.
  const RECT stage = skin_.box(
      {d::kCarousel.x, d::kCarousel.y, d::kCarousel.width, d::kSlideDescription.bottom()});
  InvalidateRect(window_, &stage, FALSE);
}

void MainWindow::holdCarouselStill() {
  // Progress 1.0 puts the slide at its final place and full opacity, and carouselTick then does
  // nothing.
  carouselMoving_ = false;
  slideProgress_ = 1.0;
  InvalidateRect(window_, nullptr, FALSE);
}

void MainWindow::carouselTick() {
  if (!carouselMoving_) return;
  const double elapsed = static_cast<double>(GetTickCount64() - slideStart_);
  // A slide whose time is over hands on to NextCarouselSlide, which restarts the clock.
  if (elapsed >= d::kSlideMilliseconds) {
    showSlide(NextCarouselSlide(slide_));
    return;
  }
  const double progress = elapsed / d::kSlideMilliseconds;
  // Only the entrance moves; after it the slide stands until its time is over.
  const bool moving = slideProgress_ < d::kSlideEntrance;
  slideProgress_ = progress;
  if (moving) {
    const RECT stage = skin_.box(
        {d::kCarousel.x, d::kCarousel.y, d::kCarousel.width, d::kSlideDescription.bottom()});
    InvalidateRect(window_, &stage, FALSE);
  }
}

// --- Painting --------------------------------------------------------------------------------

void MainWindow::paintBackdrop(HDC dc, InstallerPage page) {
  RECT whole{0, 0, skin_.px(d::kWindowWidth), skin_.px(d::kWindowHeight)};
  fillRect(dc, whole, rgb(c::kSurface));
  // The Recom page gets the plain surface only.
  if (page != kRecom) drawArt(dc, backgroundOf(page), whole, skin_.scalePercent());
}

void MainWindow::rebuildBackdrop() {
  // The cache is keyed on page and DPI. A hit costs nothing, and a miss redraws the whole
  // backdrop.
  if (backdrop_ && backdropPage_ == page_ && backdropDpi_ == skin_.dpi()) return;
  if (backdrop_) DeleteObject(backdrop_);
  HDC screen = GetDC(nullptr);
  backdrop_ = CreateCompatibleBitmap(screen, skin_.px(d::kWindowWidth), skin_.px(d::kWindowHeight));
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, backdrop_);
  paintBackdrop(dc, page_);
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  backdropPage_ = page_;
  backdropDpi_ = skin_.dpi();
  // The link line copies the backdrop under itself, so it must repaint from the new one.
  if (licenseLine_) InvalidateRect(licenseLine_->handle(), nullptr, FALSE);
}

void MainWindow::paint(HDC target) {
  // Ensures the backdrop matches the current page and DPI before it is copied.
  rebuildBackdrop();
  const int width = skin_.px(d::kWindowWidth);
  const int height = skin_.px(d::kWindowHeight);
  HDC dc = CreateCompatibleDC(target);
  HBITMAP canvas = CreateCompatibleBitmap(target, width, height);
  HGDIOBJ oldCanvas = SelectObject(dc, canvas);
  {
    HDC source = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(source, backdrop_);
    BitBlt(dc, 0, 0, width, height, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
  }
  const int scale = skin_.scalePercent();

  if (page_ == kMain) {
    const d::MainPageTops tops = hasWelcomeOffers_ ? d::kMainTopsWithOffers : d::kMainTops;
    drawArt(dc, Art::kLogo, skin_.box(centred(d::kMainLogoSize, d::kMainLogoSize, tops.logo)),
            scale);
  }
  if (page_ == kInstallOption) {
    const Control& path = find(d::name::kPath);
    const bool focused = GetFocus() == path.hwnd;
    const bool enabled = IsWindowEnabled(path.hwnd);
    // The frame colour is the focus ring when the field is focused, the border when enabled, and
    // the fixed dark colour when disabled.
    roundRect(dc, skin_.box(path.box), skin_.px(4), rgb(c::kFieldFill),
              rgb(focused   ? c::kFocusRing
                  : enabled ? c::kFieldBorder
                            : 0x2c2e35),
              skin_.px(1));
  }
  if (page_ == kDownload) {
    // The slide: it moves in from the right and fades in, then stands.
    const double entrance = std::min(1.0, slideProgress_ / d::kSlideEntrance);
    // The entrance runs from 0 to 1. The shift goes from kSlideShift to 0, and the opacity from
    // the start opacity to 255. With a start of 0.3, halfway gives 255 × (0.3 + 0.7 × 0.5) = 165.
    const int shift = static_cast<int>((1.0 - entrance) * d::kSlideShift);
    const auto opacity =
        static_cast<BYTE>(255 * (d::kSlideStartOpacity + (1.0 - d::kSlideStartOpacity) * entrance));
    const int left = d::kCarousel.x + shift;
    const int top = d::kCarousel.y;
    const auto at = [&](const d::Box& b) {
      return skin_.box({left + b.x, top + b.y, b.width, b.height});
    };
    drawArt(dc, slideArt(slide_), at(d::kSlidePicture), scale, opacity);
    const CarouselSlideText& text = slides_[static_cast<size_t>(slide_)];
    drawText(skin_, dc, wide(text.title), at(d::kSlideTitle),
             slideTitlePixels_[static_cast<size_t>(slide_)], false, rgb(c::kTitle),
             DT_CENTER | DT_TOP | DT_SINGLELINE);
    drawText(skin_, dc, wide(text.description), at(d::kSlideDescription),
             d::type::kSlideDescription, false, rgb(c::kSlideDescription),
             DT_CENTER | DT_TOP | DT_WORDBREAK);
    // The bar.
    const RECT track = skin_.box(d::kProgressBar);
    roundRect(dc, track, skin_.px(4), rgb(c::kBarTrack), 0, 0);
    if (barPosition_ > 0) {
      RECT fill = track;
      // A 400-pixel track at position 250 of a range of 1000 fills MulDiv(400, 250, 1000) = 100
      // pixels.
      fill.right = track.left + MulDiv(track.right - track.left, barPosition_, d::kBarRange);
      // Below 8 pixels the fill is drawn square, since a 4-pixel radius at both ends needs 8.
      if (fill.right - fill.left >= skin_.px(8)) {
        roundRect(dc, fill, skin_.px(4), rgb(c::kBarFill), 0, 0);
      } else {
        fillRect(dc, fill, rgb(c::kBarFill));
      }
    }
  }
  if (page_ == kFinished) {
    drawArt(dc, finishedSuccess_ ? Art::kSuccessMark : Art::kErrorMark, skin_.box(d::kFinishedMark),
            scale);
  }
  for (const Label& l : labels_) {
    // Labels on other pages, hidden labels and empty labels are skipped.
    if (l.page != page_ || !l.shown || l.text.empty()) continue;
    drawText(skin_, dc, wide(l.text), skin_.box(l.box), l.pixels, l.semiBold, rgb(l.colour),
             l.format);
  }
  BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  SelectObject(dc, oldCanvas);
  DeleteObject(canvas);
  DeleteDC(dc);
}

void MainWindow::drawItem(const DRAWITEMSTRUCT& item) {
  if (item.CtlType == ODT_COMBOBOX) {
    // The language box: its field and its list's entries.
    RECT r = item.rcItem;
    // The closed box's own field never shows the selection colour; only open list entries do.
    const bool selected = (item.itemState & ODS_SELECTED) && !(item.itemState & ODS_COMBOBOXEDIT);
    fillRect(item.hDC, r, rgb(selected ? c::kSelection : c::kComboFill));
    // An itemID of −1 means an empty box: only the background is filled.
    if (item.itemID != static_cast<UINT>(-1)) {
      const auto length = SendMessageW(item.hwndItem, CB_GETLBTEXTLEN, item.itemID, 0);
      // A negative length counts as 0. The buffer keeps one slot for the terminator, then is cut
      // back.
      std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
      SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
      text.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
      r.left += skin_.px(6);
      drawText(skin_, item.hDC, text, r, d::type::kControl, false,
               rgb(selected ? 0xffffff : c::kSecondaryText), DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    if ((item.itemState & ODS_FOCUS) && (item.itemState & ODS_COMBOBOXEDIT)) {
      HBRUSH none = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
      HPEN pen = CreatePen(PS_INSIDEFRAME, skin_.px(1), rgb(c::kFocusRing));
      HGDIOBJ oldBrush = SelectObject(item.hDC, none);
      HGDIOBJ oldPen = SelectObject(item.hDC, pen);
      Rectangle(item.hDC, item.rcItem.left, item.rcItem.top, item.rcItem.right, item.rcItem.bottom);
      SelectObject(item.hDC, oldBrush);
      SelectObject(item.hDC, oldPen);
      DeleteObject(pen);
    }
    return;
  }
  const Control* control = nullptr;
  for (const auto& candidate : controls_) {
    // Finds the owner-drawn control by handle; an unknown handle draws nothing.
    if (candidate->hwnd == item.hwndItem) control = candidate.get();
  }
  if (!control) return;
  // The page's background under the control, then the control.
  RECT place;
  GetWindowRect(item.hwndItem, &place);
  // The control's screen rectangle, mapped into the main window's client area, selects the part of
  // the backdrop that lies beneath it.
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&place), 2);
  HDC source = CreateCompatibleDC(item.hDC);
  HGDIOBJ old = SelectObject(source, backdrop_);
  BitBlt(item.hDC, 0, 0, place.right - place.left, place.bottom - place.top, source, place.left,
         place.top, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
  const std::wstring text = wide(control->caption);
  drawControl(skin_, item, ControlLook{control->role, text, control->hover, control->checked, 0});
  if (control->role == Role::kTitleClose || control->role == Role::kTitleMinimize) {
    const RECT r = item.rcItem;
    // The glyph is 16 pixels centred in the button and dimmed to opacity 90 when the button is
    // disabled.
    const int glyph = skin_.px(16);
    const RECT centre{(r.left + r.right - glyph) / 2, (r.top + r.bottom - glyph) / 2,
                      (r.left + r.right + glyph) / 2, (r.top + r.bottom + glyph) / 2};
    const bool enabled = !(item.itemState & ODS_DISABLED);
    drawArt(item.hDC, control->role == Role::kTitleClose ? Art::kCloseGlyph : Art::kMinimizeGlyph,
            centre, skin_.scalePercent(), enabled ? 255 : 90);
  }
}

// --- Messages --------------------------------------------------------------------------------

void MainWindow::call(const std::function<void()>& action) {
  if (action) action();
}

void MainWindow::command(int id, int code, HWND from) {
  // An id below the base wraps to a huge unsigned index and is rejected. So are messages whose
  // sender is not the control at that index.
  const auto index = static_cast<std::size_t>(id - kFirstControlId);
  if (index >= controls_.size() || controls_[index]->hwnd != from) return;
  Control& control = *controls_[index];
  switch (control.kind) {
    case Kind::kButton:
      if (code == BN_CLICKED && control.pressed) control.pressed();
      break;
    case Kind::kEdit:
      if (code == EN_CHANGE && !settingPath_) pathEdited();
      if (code == EN_SETFOCUS || code == EN_KILLFOCUS) {
        const RECT frame = skin_.box(control.box);
        InvalidateRect(window_, &frame, FALSE);
      }
      break;
    case Kind::kComboBox:
      // Applies a choice when the list closes, or on a selection change while the list is already
      // closed (arrow keys). Browsing an open list changes nothing.
      if ((code == CBN_SELCHANGE && !SendMessageW(from, CB_GETDROPPEDSTATE, 0, 0)) ||
          code == CBN_CLOSEUP) {
        languageChosen();
      }
      break;
    case Kind::kLinkLine:
      break;
  }
}

// Reaches here only for user edits. Rewrites the text only when the filter changed it, then keeps
// the caret where it was, at most at the new end.
void MainWindow::pathEdited() {
  // What the user types or pastes is cut before its first refused character.
  HWND path = find(d::name::kPath).hwnd;
  const std::string text = windowText(path);
  const std::string filtered = filterTypedPath(text);
  if (filtered == text) return;
  DWORD caret = 0;
  SendMessageW(path, EM_GETSEL, reinterpret_cast<WPARAM>(&caret), 0);
  settingPath_ = true;
  const std::wstring shown = wide(filtered);
  SetWindowTextW(path, shown.c_str());
  settingPath_ = false;
  caret = std::min<DWORD>(caret, static_cast<DWORD>(shown.size()));
  SendMessageW(path, EM_SETSEL, caret, caret);
}

void MainWindow::languageChosen() {
  const int index =
      static_cast<int>(SendMessageW(find(d::name::kLanguageBox).hwnd, CB_GETCURSEL, 0, 0));
  // No selection, or the language already applied, sends nothing to the flow.
  if (index < 0 || index == appliedLanguage_) return;
  appliedLanguage_ = index;
  if (commands_.changeLanguage) commands_.changeLanguage(index);
}

void MainWindow::applyDpi(int dpi) {
  // The fonts come first, relayout measures with them, and the backdrop is rebuilt at the new DPI.
  skin_.setDpi(dpi);
  for (const auto& control : controls_) {
    SendMessageW(control->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(skin_.font(d::type::kControl)),
                 FALSE);
  }
  relayout();
  rebuildBackdrop();
}

// Returns true when the key is consumed and must not be dispatched.
bool MainWindow::preTranslate(MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  HWND focus = GetFocus();
  HWND languages = find(d::name::kLanguageBox).hwnd;
  const bool listOpen = SendMessageW(languages, CB_GETDROPPEDSTATE, 0, 0) != 0;
  switch (message.wParam) {
    case VK_ESCAPE:
      // With the list open, Escape is left to the combo box to close its list.
      if (listOpen) return false;
      // Escape is the page's close button (refused on the Download page while it is disabled).
      if (page_ != kDownload || IsWindowEnabled(find(d::name::kDownloadClose).hwnd)) {
        call(commands_.requestClose);
      }
      return true;
    case VK_TAB: {
      if (listOpen) return false;
      // GetKeyState is negative while Shift is down, which makes Tab walk backwards.
      const bool back = GetKeyState(VK_SHIFT) < 0;
      if (HWND next = GetNextDlgTabItem(window_, focus, back)) SetFocus(next);
      return true;
    }
    case VK_LEFT:
    case VK_RIGHT:
    case VK_SPACE:
      // These keys are taken only for the link line. Elsewhere they reach the controls, so Space
      // still presses a focused button.
      return focus == licenseLine_->handle() && licenseLine_->key(message.wParam);
    case VK_RETURN:
      if (focus == licenseLine_->handle()) return licenseLine_->key(message.wParam);
      // Enter presses the button that has the focus, as Space does.
      for (const auto& control : controls_) {
        // Enter presses the focused button as Space does. A disabled button consumes the key
        // without acting. Focus on a non-button leaves Enter undispatched here.
        if (control->hwnd == focus && control->kind == Kind::kButton) {
          if (IsWindowEnabled(focus) && control->pressed) control->pressed();
          return true;
        }
      }
      return false;
    default:
      return false;
  }
}

LRESULT CALLBACK MainWindow::controlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR /*id*/, DWORD_PTR data) {
  // Hover is tracked per button. TrackMouseEvent is requested on entry so one WM_MOUSELEAVE
  // follows, and repaints happen only when the state changes.
  auto* self = reinterpret_cast<MainWindow*>(data);
  if (message == WM_MOUSEMOVE || message == WM_MOUSELEAVE) {
    for (const auto& control : self->controls_) {
      if (control->hwnd != window || control->kind != Kind::kButton) continue;
      const bool hover = message == WM_MOUSEMOVE;
      if (hover && !control->hover) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
        TrackMouseEvent(&track);
      }
      if (hover != control->hover) {
        control->hover = hover;
        InvalidateRect(window, nullptr, FALSE);
      }
    }
  }
  if (message == WM_CHAR && window == self->find(d::name::kPath).hwnd &&
      !acceptTypedPathChar(static_cast<char32_t>(wParam))) {
    // Swallowing the WM_CHAR keeps a refused character out of the path field.
    return 0;  // a refused character never arrives
  }
  if (message == WM_SETFOCUS || message == WM_KILLFOCUS) InvalidateRect(window, nullptr, FALSE);
  return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    // window_ is set here because CreateWindowExW has not returned yet, and handle() uses window_
    // for the messages sent during creation.
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return self->handle(message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case win32::kPreTranslate:
      // lParam carries the message about to be dispatched; TRUE tells the loop it was consumed.
      return preTranslate(*reinterpret_cast<MSG*>(lParam)) ? TRUE : FALSE;
    case WM_NCHITTEST: {
      // The window is moved by its surfaces: everything that is not a control.
      const LRESULT hit = DefWindowProcW(window_, message, wParam, lParam);
      return hit == HTCLIENT ? HTCAPTION : hit;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_ACTIVATE:
      // The focus leaves with the window and comes back to the control that had it.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(window_, focus)) lastFocus_ = focus;
      }
      return DefWindowProcW(window_, message, wParam, lParam);
    case WM_SETFOCUS:
      // Focus goes back to the remembered control only if it is still a visible, enabled child;
      // otherwise to the page's first tab stop.
      if (lastFocus_ && IsChild(window_, lastFocus_) && IsWindowVisible(lastFocus_) &&
          IsWindowEnabled(lastFocus_)) {
        SetFocus(lastFocus_);
      } else {
        focusFirstControl();
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window_, &ps);
      paint(dc);
      EndPaint(window_, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      paint(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_DRAWITEM:
      drawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // Combo entries are 22 pixels at the current scale.
      if (item->CtlType == ODT_COMBOBOX) item->itemHeight = static_cast<UINT>(skin_.px(22));
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      // Text is dimmed for a disabled control. The fill brush belongs to the window and is freed
      // in the destructor.
      const bool disabled = !IsWindowEnabled(reinterpret_cast<HWND>(lParam));
      SetTextColor(dc, rgb(disabled ? c::kSecondaryDisabledText : c::kFieldText));
      SetBkColor(dc, rgb(c::kFieldFill));
      return reinterpret_cast<LRESULT>(fieldBrush_);
    }
    case WM_COMMAND:
      command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_TIMER:
      if (wParam == kCarouselTimer) carouselTick();
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      // The new DPI is in HIWORD(wParam). Everything is rescaled first, then the window takes the
      // system's suggested rectangle.
      applyDpi(HIWORD(wParam));
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      // Every attempt to close the window; the flow says whether it may.
      if (commands_.queryClose && !commands_.queryClose()) return 0;
      ShowWindow(window_, SW_HIDE);
      call(commands_.closed);
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

// --- Tests and the tour ----------------------------------------------------------------------

HWND MainWindow::control(std::string_view name) const {
  const Control* found = findControl(name);
  return found ? found->hwnd : nullptr;
}

// Every control, including hidden ones and those on other pages.
std::vector<HWND> MainWindow::actionableControls() const {
  std::vector<HWND> all;
  for (const auto& control : controls_) all.push_back(control->hwnd);
  return all;
}

std::string MainWindow::labelText(std::string_view name) const {
  for (const Label& l : labels_) {
    if (l.name == name) return l.text;
  }
  return {};
}

// Lists the names on the current page whose text needs more room than its box, allowing 2 units of
// slack. It uses the same type and padding as relayout, with the mark and spacing counted as
// padding for check boxes.
std::vector<std::string> MainWindow::clippedCaptions() {
  std::vector<std::string> clipped;
  for (const auto& control : controls_) {
    if (control->page != page_ || !control->shown || control->caption.empty()) continue;
    if (control->kind != Kind::kButton || control->role == Role::kIndicator) continue;
    const bool primary = control->role == Role::kPrimary;
    int padding = primary                             ? 2 * d::kPrimaryPadding
                  : control->role == Role::kSecondary ? 2 * d::kSecondaryPadding
                                                      : 0;
    if (control->role == Role::kCheck) padding = d::kCheckMarkSize + d::kCheckSpacing;
    const SIZE text = skin_.measure(wide(control->caption),
                                    primary ? d::type::kPrimary : d::type::kSecondary, primary);
    if (text.cx + padding > control->box.width + 2) clipped.push_back(control->name);
  }
  for (const Label& l : labels_) {
    if (l.page != page_ || !l.shown || l.text.empty()) continue;
    const bool wraps = l.format & DT_WORDBREAK;
    // Wrapping labels are measured at their box width and checked for height; single-line labels
    // are checked for width and height.
    const SIZE text = skin_.measure(wide(l.text), l.pixels, l.semiBold, wraps ? l.box.width : 0);
    if ((!wraps && text.cx > l.box.width + 2) || text.cy > l.box.height + 2) {
      clipped.push_back(l.name);
    }
  }
  return clipped;
}

}  // namespace kvr::win32
