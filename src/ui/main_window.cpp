/*
 * Builds the installer's one frameless window: five pages in a stacked widget (main, options,
 * offer host, download, finished), all made in the constructor. Clicks go to the `actions_`
 * callbacks through `call()`, which skips unset ones. Text arrives through `applyLanguage` (the
 * controls registered in `buildForm`), `setWindowTexts` and `showFinishedPage`. Each of these ends
 * in `relayout()`, which sizes controls to their captions, centres them, rebuilds the main page's
 * vertical stack and renames controls for assistive technology. `showPage()` switches the stack
 * and gives the focus to the page's first tab-focusable control, but only while the window is
 * visible.
 */
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>

#include <algorithm>

#include "app/installer_page_flow.h"
#include "i18n/language.h"
#include "install/feature_carousel.h"
#include "install/path_filter.h"
#include "ui/bench_mark.h"
#include "ui/drag_surface.h"
#include "ui/feature_carousel_view.h"
#include "ui/folder_dialog.h"
#include "ui/skin.h"
#include "ui/widget_form.h"

namespace kvr {

namespace {

namespace d = design;

constexpr int kW = d::kWindowWidth;
constexpr int kH = d::kWindowHeight;

// The character filter of the path field for typed keys: a refused character never arrives.
class PathKeyFilter final : public QObject {
 public:
  explicit PathKeyFilter(QObject* parent) : QObject(parent) {}
  // Swallowing the event (returning true) stops a refused key before it reaches the field. Only
  // single-character key text is checked, so keys with no text, such as arrows or Backspace, pass.
  // Pasted text is handled by the `textEdited` handler instead.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const QString text = static_cast<QKeyEvent*>(event)->text();
      if (text.size() == 1 && !acceptTypedPathChar(text.at(0).unicode())) return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

// Centres horizontally in the window's width; a negative `top` keeps the current y. For example, a
// widget 200 wide in a window 800 wide goes to x 300.
void centre(QWidget* widget, int top = -1) {
  widget->move((kW - widget->width()) / 2, top < 0 ? widget->y() : top);
}

// The installer window is a window to assistive technology, not a bare client area.
QAccessibleInterface* installerWindowAccessible(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (className != QLatin1String("QWidget") || !widget || !widget->isWindow() ||
      widget->objectName() != toQName(d::name::kForm)) {
    return nullptr;
  }
  return new QAccessibleWidget(widget, QAccessible::Window);
}

// A full-window picture label placed first, so later children lie above it. When the art does not
// load, the label is left empty.
QLabel* background(QWidget* page, std::string_view name, Art art) {
  auto* label = new QLabel(page);
  label->setObjectName(toQName(name));
  label->setGeometry(0, 0, kW, kH);
  const QPixmap picture = artPixmap(art, QSize(kW, kH), page->devicePixelRatioF());
  if (!picture.isNull()) label->setPixmap(picture);
  makeDragSurface(label);
  return label;
}

}  // namespace

// Escapes the whole text first, then turns each escaped opening tag into an anchor whose `href` is
// its running index. The link handler turns that index back with `toInt()`. For example, "See
// <a>Terms</a> and <a>Privacy</a>" gives `href` values "0" and "1". Text with no tags comes back
// only escaped.
QString licenseRichText(const std::string& text) {
  QString html = toQString(text).toHtmlEscaped();
  int link = 0;
  for (qsizetype at = html.indexOf(QLatin1String("&lt;a&gt;")); at >= 0;
       at = html.indexOf(QLatin1String("&lt;a&gt;"), at)) {
    const QString open = QStringLiteral("<a href=\"%1\" style=\"color:%2;\">")
                             .arg(link++)
                             .arg(cssColour(d::colour::kLicenseLink));
    // 9 is the length of the escaped opening tag `&lt;a&gt;` being replaced.
    html.replace(at, 9, open);
    // The search resumes after the inserted anchor, so text just written is never matched again.
    at += open.size();
  }
  html.replace(QLatin1String("&lt;/a&gt;"), QLatin1String("</a>"));
  return html;
}

MainWindow::MainWindow(const Machine& machine, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Window), machine_(machine) {
  initSkin();
  // A function-local static, so the factory is installed once per process however many windows are
  // made.
  static const bool accessibleWindow = [] {
    QAccessible::installFactory(installerWindowAccessible);
    return true;
  }();
  (void)accessibleWindow;
  setObjectName(toQName(d::name::kForm));
  setFixedSize(kW, kH);
  setStyleSheet(windowStyleSheet());
  setWindowIcon(artIcon(Art::kWindowIcon));
  // The layout stays left to right in every language.
  setLayoutDirection(Qt::LeftToRight);

  surface_ = new QWidget(this);
  surface_->setObjectName(QStringLiteral("page"));
  surface_->setGeometry(0, 0, kW, kH);
  // Hidden, but it holds the caption that `setWindowTexts` copies into the window title.
  caption_ = makeLabel(surface_, "lblCaption");
  caption_->hide();
  makeDragSurface(caption_);
  pages_ = new QStackedWidget(surface_);
  pages_->setObjectName(QStringLiteral("PageNoteInstall"));
  pages_->setGeometry(0, 0, kW, kH);

  // Pages enter the stack in this order. `buildForm` needs every control to exist, and `relayout`
  // needs all of them sized, so both come last.
  buildMainPage();
  buildOptionPage();
  buildRecomPage();
  buildDownloadPage();
  buildFinishedPage();
  buildForm();
  relayout();
  pages_->setCurrentWidget(mainPage_);
}

MainWindow::~MainWindow() = default;

// The `kvrRole` property is read back by `refreshAccessibleNames`, which treats the title and
// indicator roles differently.
QPushButton* MainWindow::makeButton(QWidget* parent, std::string_view name, const char* role) {
  auto* button = new QPushButton(parent);
  button->setObjectName(toQName(name));
  button->setProperty("kvrRole", QString::fromLatin1(role));
  button->setAutoDefault(true);  // Enter presses it, as Space does
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QPushButton* MainWindow::makeCloseButton(QWidget* parent, std::string_view name) {
  QPushButton* button = makeButton(parent, name, "titleClose");
  button->setGeometry(toRect(d::kCloseButton));
  button->setToolTip(QStringLiteral("Close"));
  button->setIcon(artIcon(Art::kCloseGlyph));
  // A text glyph stands in when the icon art is missing. Its role still makes
  // `refreshAccessibleNames` name it by the tooltip rather than by the glyph.
  if (button->icon().isNull()) button->setText(QStringLiteral("\u2715"));
  // Every close button asks through `requestClose` rather than closing the window directly.
  connect(button, &QPushButton::clicked, this, [this] { call(actions_.requestClose); });
  return button;
}

QLabel* MainWindow::makeLabel(QWidget* parent, std::string_view name, const char* role) {
  auto* label = new QLabel(parent);
  label->setObjectName(toQName(name));
  if (role) label->setProperty("kvrRole", QString::fromLatin1(role));
  return label;
}

// An empty `std::function` is skipped, so an action left unset is simply a no-op.
void MainWindow::call(const std::function<void()>& action) {
  if (action) action();
}

void MainWindow::buildMainPage() {
  mainPage_ = new QWidget(pages_);
  mainPage_->setObjectName(toQName(d::kPageNames[0]));
  background(mainPage_, "Image_cover", Art::kMainBackground);

  mainLogo_ = makeLabel(mainPage_, "Img_MainpgLogo1");
  // Provisional; `layoutMain` gives the logo its real place and size.
  mainLogo_->setGeometry(0, d::kMainTops.logo, d::kMainLogoSize, d::kMainLogoSize);
  mainLogo_->setAlignment(Qt::AlignCenter);
  const QPixmap logo =
      artPixmap(Art::kLogo, QSize(d::kMainLogoSize, d::kMainLogoSize), devicePixelRatioF());
  if (!logo.isNull()) mainLogo_->setPixmap(logo);
  makeDragSurface(mainLogo_);

  mainTitle_ = makeLabel(mainPage_, "lbl_MainpgTitle", "title");
  mainTitle_->setText(QStringLiteral("Ready to install Kelvra Screen Recorder"));
  mainTitle_->setAlignment(Qt::AlignCenter);
  makeDragSurface(mainTitle_);

  installNow_ = makeButton(mainPage_, d::name::kInstallNow, "primary");
  installNow_->setText(QStringLiteral("Install Now"));
  connect(installNow_, &QPushButton::clicked, this, [this] { call(actions_.installNow); });

  license_ = makeLabel(mainPage_, d::name::kLicense, "caption");
  license_->setTextFormat(Qt::RichText);
  license_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  license_->setFocusPolicy(Qt::StrongFocus);
  license_->setWordWrap(true);
  license_->setAlignment(Qt::AlignCenter);
  // `link` is the index `licenseRichText` wrote into the anchor, so the first link of the licence
  // line opens action 0.
  connect(license_, &QLabel::linkActivated, this, [this](const QString& link) {
    if (actions_.openLink) actions_.openLink(link.toInt());
  });

  customize_ = makeButton(mainPage_, d::name::kCustomize, "link");
  customize_->setText(QStringLiteral("Customize..."));
  connect(customize_, &QPushButton::clicked, this, [this] { call(actions_.customize); });

  languageBox_ = new QComboBox(mainPage_);
  languageBox_->setObjectName(toQName(d::name::kLanguageBox));
  languageBox_->setGeometry(toRect(d::kLanguageBox));
  languageBox_->setAccessibleName(QStringLiteral("Language"));
  // `activated` comes only from a user choice. The programmatic changes in `setLanguageBox` and
  // `selectLanguage` also block signals.
  connect(languageBox_, &QComboBox::activated, this, [this](int index) {
    if (actions_.changeLanguage) actions_.changeLanguage(index);
  });

  mainClose_ = makeCloseButton(mainPage_, d::name::kMainClose);

  welcomePanel_ = new QWidget(mainPage_);
  welcomePanel_->setObjectName(QStringLiteral("RdPanel_Welcome"));
  welcomePanel_->setGeometry(toRect(d::kWelcomePanel));
  // Stays hidden until `layoutMainPage(true)` reports welcome offers.
  welcomePanel_->hide();

  setTabOrder(installNow_, license_);
  setTabOrder(license_, customize_);
  setTabOrder(customize_, languageBox_);
  setTabOrder(languageBox_, mainClose_);
  pages_->addWidget(mainPage_);
}

void MainWindow::buildOptionPage() {
  optionPage_ = new QWidget(pages_);
  optionPage_->setObjectName(toQName(d::kPageNames[1]));
  background(optionPage_, "Image_Optionbg", Art::kMainBackground);

  optionTitle_ = makeLabel(optionPage_, "lbl_OptionTitle", "title");
  optionTitle_->setText(QStringLiteral("Install Options"));
  optionTitle_->setGeometry(toRect(d::kOptionTitle));
  choosePath_ = makeLabel(optionPage_, "lbl_ChoosePath", "caption");
  choosePath_->setText(QStringLiteral("Destination Folder:"));
  choosePath_->setGeometry(toRect(d::kChoosePath));

  path_ = new QLineEdit(optionPage_);
  path_->setObjectName(toQName(d::name::kPath));
  // Beside "Browse..." at its least width; relayout() fits the two to the caption.
  path_->setGeometry(
      d::kPathLeft, d::kPathTop,
      kW - d::kBrowseRightMargin - d::kBrowseLeastWidth - d::kPathBrowseGap - d::kPathLeft,
      d::kPathHeight);
  // Parented to the field, so the filter is deleted with it.
  path_->installEventFilter(new PathKeyFilter(path_));
  // What the user types or pastes is cut before its first refused character; the rest of the
  // field, text the program set included, stays as it is (textEdited is the user's edits only).
  connect(path_, &QLineEdit::textEdited, this, [this](const QString& text) {
    const std::string after = toStdString(text);
    const std::size_t caret = toStdString(text.left(path_->cursorPosition())).size();
    const PathEdit edit = filterPathEdit(pathShown_, after, caret);
    // The field is rewritten only when the filter changed something, so an accepted edit keeps its
    // cursor and undo history.
    if (edit.text != after) {
      path_->setText(toQString(edit.text));
      path_->setCursorPosition(static_cast<int>(toQString(edit.text.substr(0, edit.caret)).size()));
    }
    // `pathShown_` is the last accepted text, and it is the "before" side of the next edit's
    // comparison.
    pathShown_ = edit.text;
  });

  browse_ = makeButton(optionPage_, d::name::kBrowse, "secondary");
  browse_->setText(QStringLiteral("Browse..."));
  browse_->setGeometry(kW - d::kBrowseRightMargin - d::kBrowseLeastWidth, d::kPathTop,
                       d::kBrowseLeastWidth, d::kPathHeight);
  connect(browse_, &QPushButton::clicked, this, [this] { call(actions_.browse); });

  besides_ = makeLabel(optionPage_, "lbl_Besides", "caption");
  besides_->setText(QStringLiteral("Besides installing, I also want to:"));
  besides_->setGeometry(toRect(d::kBesides));

  desktopIcon_ = new QCheckBox(QStringLiteral("Create a desktop icon"), optionPage_);
  desktopIcon_->setObjectName(toQName(d::name::kDesktopIcon));
  desktopIcon_->move(d::kDesktopIcon.x, d::kDesktopIcon.y);
  desktopIcon_->setChecked(true);
  taskbarPin_ = new QCheckBox(QStringLiteral("Pin to taskbar"), optionPage_);
  taskbarPin_->setObjectName(toQName(d::name::kTaskbarPin));
  taskbarPin_->move(d::kTaskbarPin.x, d::kTaskbarPin.y);
  taskbarPin_->setChecked(true);
  // Shown only by `showInstallOptionPage`.
  taskbarPin_->hide();
  // Toggling an option takes the focus away from the path field.
  for (QCheckBox* box : {desktopIcon_, taskbarPin_}) {
    // `clicked` fires only on user clicks, not on the `setChecked` calls in `setInstallOptions`.
    connect(box, &QCheckBox::clicked, this, [this] {
      if (path_->hasFocus()) path_->clearFocus();
    });
  }

  optionInstall_ = makeButton(optionPage_, d::name::kOptionInstall, "primary");
  optionInstall_->setText(QStringLiteral("Install Now"));
  connect(optionInstall_, &QPushButton::clicked, this, [this] { call(actions_.installNow); });
  back_ = makeButton(optionPage_, d::name::kBack, "link");
  back_->setText(QStringLiteral("Back"));
  connect(back_, &QPushButton::clicked, this, [this] { call(actions_.back); });
  optionClose_ = makeCloseButton(optionPage_, d::name::kOptionClose);

  setTabOrder(path_, browse_);
  setTabOrder(browse_, desktopIcon_);
  setTabOrder(desktopIcon_, taskbarPin_);
  setTabOrder(taskbarPin_, optionInstall_);
  setTabOrder(optionInstall_, back_);
  setTabOrder(back_, optionClose_);
  pages_->addWidget(optionPage_);
}

void MainWindow::buildRecomPage() {
  recomPage_ = new QWidget(pages_);
  recomPage_->setObjectName(toQName(d::kPageNames[2]));
  // The offer page has no background; this full-page host is the only child made for it here.
  offerHost_ = new QWidget(recomPage_);
  offerHost_->setObjectName(QStringLiteral("Pnl_Rec"));
  offerHost_->setGeometry(0, 0, kW, kH);
  pages_->addWidget(recomPage_);
}

void MainWindow::buildDownloadPage() {
  downloadPage_ = new QWidget(pages_);
  downloadPage_->setObjectName(toQName(d::kPageNames[3]));
  background(downloadPage_, "Image_DownloadBg", Art::kDownloadBackground);

  carousel_ = new FeatureCarouselView(downloadPage_);
  carousel_->move(d::kCarousel.x, d::kCarousel.y);

  bar_ = new QProgressBar(downloadPage_);
  bar_->setObjectName(QStringLiteral("imgProgress_DP"));
  bar_->setRange(0, d::kBarRange);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setGeometry(toRect(d::kProgressBar));
  // `%1` and `%2` are filled by the two-string `arg`, and `%3` (used twice) by the last one. A
  // radius of half the height rounds the ends, so a bar 8 high gets 4.
  bar_->setStyleSheet(
      QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: %3px; }"
                     "QProgressBar::chunk { background-color: %2; border-radius: %3px; }")
          .arg(cssColour(d::colour::kBarTrack), cssColour(d::colour::kBarFill))
          .arg(d::kProgressBar.height / 2));
  installing_ = makeLabel(downloadPage_, "lblDownloadpgInstalling", "caption");
  installing_->setGeometry(toRect(d::kProgressText));
  // Where the layout puts it, whichever way its text runs.
  installing_->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
  installing_->setText(QStringLiteral("Installing: 0%"));

  downloadTitle_ = makeLabel(downloadPage_, "lbl_DownloadpgTitle");
  downloadTitle_->setText(QStringLiteral("Installation is in progress..."));
  downloadTitle_->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                                    .arg(cssColour(d::colour::kTitle))
                                    .arg(d::type::kDownloadTitle));
  downloadTitle_->move(0, d::kDownloadTitleTop);
  makeDragSurface(downloadTitle_);
  downloadDescription_ = makeLabel(downloadPage_, "lbl_DownloadpgDes", "caption");
  downloadDescription_->setText(
      QStringLiteral("Please wait while the program is being installed."));
  downloadDescription_->move(0, d::kDownloadDescriptionTop);

  minimize_ = makeButton(downloadPage_, d::name::kMinimize, "titleMinimize");
  minimize_->setGeometry(toRect(d::kMinimizeButton));
  minimize_->setToolTip(QStringLiteral("Minimize"));
  minimize_->setIcon(artIcon(Art::kMinimizeGlyph));
  if (minimize_->icon().isNull()) minimize_->setText(QStringLiteral("\u2013"));
  connect(minimize_, &QPushButton::clicked, this, [this] { showMinimized(); });
  downloadClose_ = makeCloseButton(downloadPage_, d::name::kDownloadClose);
  // Kept off until `setDownloadCloseEnabled(true)`; Escape on this page also respects it.
  downloadClose_->setEnabled(false);

  // Chains the carousel indicators 0..n-1 in order, then passes to Minimize.
  for (int n = 0; n + 1 < kCarouselSlideCount; ++n) {
    setTabOrder(carousel_->indicator(n), carousel_->indicator(n + 1));
  }
  setTabOrder(carousel_->indicator(kCarouselSlideCount - 1), minimize_);
  setTabOrder(minimize_, downloadClose_);
  pages_->addWidget(downloadPage_);
}

void MainWindow::buildFinishedPage() {
  finishedPage_ = new QWidget(pages_);
  finishedPage_->setObjectName(toQName(d::kPageNames[4]));
  background(finishedPage_, "Image_FinishedBg", Art::kFinishedBackground);

  logoOk_ = makeLabel(finishedPage_, "Image_FinishpgLogoOK");
  logoError_ = makeLabel(finishedPage_, "Image_FinishpgLogoError");
  // Both marks share one place and are hidden. `showFinishedPage` shows exactly one, and a glyph
  // stands in when the art is missing.
  for (auto [logo, art] : {std::pair{logoOk_, Art::kSuccessMark}, {logoError_, Art::kErrorMark}}) {
    logo->setGeometry(toRect(d::kFinishedMark));
    logo->setAlignment(Qt::AlignCenter);
    const QPixmap picture = artPixmap(art, logo->size(), devicePixelRatioF());
    if (!picture.isNull()) {
      logo->setPixmap(picture);
    } else {
      logo->setText(art == Art::kSuccessMark ? QStringLiteral("\u2714") : QStringLiteral("\u2716"));
      logo->setStyleSheet(QStringLiteral("color: #ffffff; font-size: 64px;"));
    }
    logo->hide();
  }
  finishedTitle_ = makeLabel(finishedPage_, "lbl_FinishpgTitle", "title");
  finishedTitle_->move(0, d::kFinishedTitleTop);
  makeDragSurface(finishedTitle_);
  finishedDescription_ = makeLabel(finishedPage_, "lbl_FinishpgDes", "caption");
  finishedDescription_->setWordWrap(true);
  finishedDescription_->setAlignment(Qt::AlignCenter);
  finishedDescription_->move(0, d::kFinishedDescriptionTop);

  runNow_ = makeButton(finishedPage_, d::name::kRunNow, "primary");
  // Run Now (success) and Close (failure) share one place; `showFinishedPage` shows one of them.
  runNow_->move(0, d::kFinishedButtonTop);
  runNow_->hide();
  connect(runNow_, &QPushButton::clicked, this, [this] { call(actions_.runNow); });
  finishedClose_ = makeButton(finishedPage_, d::name::kFinishedClose, "secondary");
  finishedClose_->move(0, d::kFinishedButtonTop);
  finishedClose_->hide();
  connect(finishedClose_, &QPushButton::clicked, this, [this] { call(actions_.finishClose); });
  // After a failure: why, in plain words, and a way to start over.
  finishedCause_ = makeLabel(finishedPage_, "lbl_FinishpgCause", "caption");
  finishedCause_->setWordWrap(true);
  finishedCause_->setAlignment(Qt::AlignCenter);
  finishedCause_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  finishedCause_->hide();
  retry_ = makeButton(finishedPage_, d::name::kFinishedRetry, "primary");
  retry_->hide();
  connect(retry_, &QPushButton::clicked, this, [this] { call(actions_.retry); });
  finishedCornerClose_ = makeCloseButton(finishedPage_, d::name::kFinishedCornerClose);

  setTabOrder(runNow_, retry_);
  setTabOrder(retry_, finishedClose_);
  setTabOrder(finishedClose_, finishedCornerClose_);
  pages_->addWidget(finishedPage_);
}

void MainWindow::buildForm() {
  // Only the controls registered here are handed to the language in `applyLanguage`. The licence,
  // the path field and the finished page take their text from `setWindowTexts`, `setPathText` and
  // `showFinishedPage`.
  form_ = std::make_unique<WidgetForm>(std::string(d::name::kForm), this);
  using K = ComponentKind;
  form_->add(caption_, K::kLabel);
  form_->add(mainTitle_, K::kLabel);
  form_->add(installNow_, K::kSkinnedImageButton, true);
  form_->add(customize_, K::kLabel);
  form_->add(languageBox_, K::kComboBox);
  form_->add(mainClose_, K::kSkinnedImageButton, true);
  form_->add(optionTitle_, K::kLabel);
  form_->add(choosePath_, K::kLabel);
  form_->add(browse_, K::kSkinnedImageButton, true);
  form_->add(besides_, K::kLabel);
  form_->add(desktopIcon_, K::kCheckBox);
  form_->add(taskbarPin_, K::kCheckBox);
  form_->add(optionInstall_, K::kSkinnedImageButton, true);
  form_->add(back_, K::kLabel);
  form_->add(downloadTitle_, K::kLabel);
  form_->add(downloadDescription_, K::kLabel);
  form_->add(minimize_, K::kSkinnedImageButton, true);
}

// --- MainWindowView -------------------------------------------------------------------------

void MainWindow::setLanguageBox(std::span<const LanguageBoxEntry> entries, int selected) {
  // Blocks every signal of the box while it is cleared and refilled, so rebuilding the list
  // reports no change.
  const QSignalBlocker quiet(languageBox_);
  languageBox_->clear();
  for (const LanguageBoxEntry& entry : entries) {
    languageBox_->addItem(toQString(std::string(entry.displayName)));
  }
  languageBox_->setCurrentIndex(selected);
}

void MainWindow::selectLanguage(int index) {
  const QSignalBlocker quiet(languageBox_);
  languageBox_->setCurrentIndex(index);
}

bool MainWindow::applyLanguage(TLanguage& language) {
  language_ = &language;
  // Whether the language covered every registered control; returned unchanged after the other
  // updates.
  const bool complete = language.ApplyTo(*form_);
  // The box is named for what it chooses, in the window's language where the file says so; its
  // value is the language itself.
  const QString boxName = toQString(
      language.GetText(language.FormSection(d::name::kForm), "Cbx_Language.Hint", "Language"));
  languageBox_->setAccessibleName(boxName);
  // A Linux reader names a box by its value and adds its description.
  languageBox_->setAccessibleDescription(boxName);
  carousel_->setTexts(CarouselSlideTexts(language));
  relayout();
  return complete;
}

std::string MainWindow::installNowCaption() const {
  return toStdString(installNow_->text());
}

void MainWindow::setWindowTexts(const WindowTexts& texts) {
  caption_->setText(toQString(texts.caption));
  setWindowTitle(caption_->text());
  // Both install buttons show the main page's caption, which the language sets through the form.
  optionInstall_->setText(installNow_->text());
  license_->setText(licenseRichText(texts.license));
  // The accessible name is the raw licence text with its link markers removed, not the HTML shown.
  license_->setAccessibleName(
      toQString(texts.license).remove(QStringLiteral("<a>")).remove(QStringLiteral("</a>")));
  taskbarPin_->setText(toQString(texts.taskbarPin));
  desktopIcon_->setText(toQString(texts.desktopIcon));
  mainTitle_->setText(toQString(texts.mainTitle));
  setProgressText(texts.installing);
  // The other close buttons say what the Main page's says.
  for (QPushButton* close : {optionClose_, downloadClose_, finishedCornerClose_}) {
    // The Main page's close button is the one registered in the form, so its tooltip is the
    // translated one.
    close->setToolTip(mainClose_->toolTip());
  }
  trayTip_ = toQString(texts.trayTip);
  // Asking for the tray may take the desktop bus a while: once per run is enough.
  static const bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
  // The tray icon is made on the first call where a tray exists; later calls only change its
  // tooltip.
  if (!tray_ && trayAvailable) {
    tray_ = new QSystemTrayIcon(windowIcon(), this);
    tray_->show();
  }
  if (tray_) tray_->setToolTip(trayTip_);
  relayout();
}

// The install buttons are sized before anything is centred, since `layoutMain` places the licence
// and the rest from Install Now's size.
void MainWindow::relayout() {
  // The two install buttons grow with their caption up to a limit; a caption cut even then
  // shows whole in the hint.
  for (QPushButton* button : {installNow_, optionInstall_}) {
    const int wanted = button->sizeHint().width();
    // For example, with a floor of 140 and a cap of 300, a hint of 90 gives 140 and a hint of 350
    // gives 300; the tooltip is set only in the second case.
    button->resize(std::clamp(wanted, d::kPrimaryWidth, d::kMaxControlWidth), d::kPrimaryHeight);
    button->setToolTip(wanted > button->width() ? button->text() : QString());
  }
  centre(optionInstall_, d::kOptionInstallTop);
  layoutMain();

  back_->adjustSize();
  centre(back_, d::kBackTop);

  for (QCheckBox* box : {desktopIcon_, taskbarPin_}) box->adjustSize();
  // Browse grows with its caption and stays on the right margin; the path field takes whatever
  // width is left before it.
  browse_->resize(std::max(d::kBrowseLeastWidth, browse_->sizeHint().width()), d::kPathHeight);
  browse_->move(kW - d::kBrowseRightMargin - browse_->width(), d::kPathTop);
  path_->resize(browse_->x() - d::kPathBrowseGap - d::kPathLeft, d::kPathHeight);

  downloadTitle_->adjustSize();
  centre(downloadTitle_);
  downloadDescription_->adjustSize();
  centre(downloadDescription_);

  layoutFinishedPage();
  refreshAccessibleNames();
}

// The size limits are reset first because a previous call's `setFixedSize` would otherwise stop
// `adjustSize` from measuring the text afresh.
void MainWindow::layoutMainTitle() {
  // One line while it fits; else wrapped within the limit, as narrow as the same number of lines
  // allows, so that the lines come out even and none is a stub.
  mainTitle_->setMinimumSize(0, 0);
  mainTitle_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  mainTitle_->setWordWrap(false);
  mainTitle_->adjustSize();
  if (mainTitle_->width() <= d::kMaxControlWidth) return;
  mainTitle_->setWordWrap(true);
  // `height` is the line count at the widest allowed width. The search keeps `wide` always fitting
  // in that height and looks for the narrowest such width from a quarter of the limit up. For
  // example, with a limit of 400 and two lines, it settles on the least width where the text still
  // takes two lines.
  const int height = mainTitle_->heightForWidth(d::kMaxControlWidth);
  int narrow = d::kMaxControlWidth / 4;
  int wide = d::kMaxControlWidth;
  while (narrow < wide) {
    const int middle = (narrow + wide) / 2;
    if (mainTitle_->heightForWidth(middle) <= height) {
      wide = middle;
    } else {
      narrow = middle + 1;
    }
  }
  mainTitle_->setFixedSize(wide, height);
}

void MainWindow::layoutMain() {
  layoutMainTitle();
  license_->setFixedWidth(d::kWrapWidth);
  license_->adjustSize();
  customize_->adjustSize();

  // The welcome offers need the height of their lines, whatever their panel was given.
  int panelHeight = 0;
  if (hasWelcomeOffers_) {
    panelHeight = welcomePanel_->height();
    for (QWidget* frame : welcomePanel_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      panelHeight =
          std::max(panelHeight, frame->childrenRect().height() + 2 * d::kWelcomePanelMargin);
    }
  }

  // The page from the logo down, at the design's places where there is room: the title at its
  // distance under the logo, "Install Now" at its place or clear of the title, the licence line
  // under it, "Customize..." at its place or under the licence, the panel under that.
  const bool offers = hasWelcomeOffers_;
  // The design tops differ when welcome offers are shown.
  const d::MainPageTops& tops = offers ? d::kMainTopsWithOffers : d::kMainTops;
  // The design's distances under the logo's bottom.
  const int designLogoBottom = tops.logo + d::kMainLogoSize;
  int logoTop = tops.logo;
  int logoSize = d::kMainLogoSize;
  int bottom = 0;
  // Each item keeps its design distance from the logo's bottom, so moving the logo up 20 lifts all
  // of them by 20. The title gap, licence gap and Customize gap still push items down when the
  // texts above are taller.
  const auto place = [&] {
    mainLogo_->setGeometry((kW - logoSize) / 2, logoTop, logoSize, logoSize);
    const int logoBottom = logoTop + logoSize;
    centre(mainTitle_, logoBottom + tops.title - designLogoBottom);
    const int titleBottom = mainTitle_->y() + mainTitle_->height();
    centre(installNow_, std::max(logoBottom + tops.installNow - designLogoBottom,
                                 titleBottom + d::kMainTitleGap));
    centre(license_, installNow_->y() + installNow_->height() + d::kLicenseGap);
    centre(customize_, std::max(logoBottom + tops.customize - designLogoBottom,
                                license_->y() + license_->height() + d::kCustomizeGap));
    welcomePanel_->move(welcomePanel_->x(),
                        customize_->y() + customize_->height() + d::kWelcomePanelMargin);
    bottom = offers ? welcomePanel_->y() + panelHeight : customize_->y() + customize_->height();
  };
  place();
  // Short of room (long texts, a tall panel): the page moves up, then the logo gets smaller.
  if (const int overflow = bottom - (kH - d::kMainBottomMargin); overflow > 0) {
    logoTop -= std::min(overflow, logoTop - d::kMainLogoLeastTop);
    place();
  }
  // Then shrink the logo by what still overflows, but not below its least size; anything left
  // after that is not handled further.
  if (const int overflow = bottom - (kH - d::kMainBottomMargin); overflow > 0) {
    logoSize = std::max(d::kMainLogoLeastSize, logoSize - overflow);
    place();
  }
  // The panel and its frames take the measured height only after placing, since `place()` reads
  // the height from `panelHeight`.
  if (hasWelcomeOffers_ && panelHeight != welcomePanel_->height()) {
    welcomePanel_->resize(welcomePanel_->width(), panelHeight);
    for (QWidget* frame : welcomePanel_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      frame->resize(welcomePanel_->width(), panelHeight);
    }
  }
  // The logo picture is reloaded only when its size differs from the one last loaded here.
  if (logoSize != logoShown_) {
    logoShown_ = logoSize;
    const QPixmap logo = artPixmap(Art::kLogo, QSize(logoSize, logoSize), devicePixelRatioF());
    if (!logo.isNull()) mainLogo_->setPixmap(logo);
  }
}

void MainWindow::layoutFinishedPage() {
  finishedTitle_->adjustSize();
  centre(finishedTitle_);
  finishedDescription_->setFixedWidth(d::kWrapWidth);
  finishedDescription_->adjustSize();
  centre(finishedDescription_);
  int buttonsTop = d::kFinishedButtonTop;
  // A cause line is laid out only when it has text, and the buttons then move below it if it
  // reaches past their design top.
  if (!finishedCause_->text().isEmpty()) {
    finishedCause_->setFixedWidth(d::kWrapWidth);
    finishedCause_->adjustSize();
    centre(finishedCause_,
           finishedDescription_->y() + finishedDescription_->height() + d::kFinishedCauseGap);
    buttonsTop = std::max(buttonsTop,
                          finishedCause_->y() + finishedCause_->height() + d::kFinishedButtonsGap);
  }
  // Each button is clamped to its width range, placed at the shared top and centred. The retry
  // branch below then moves two of them apart.
  for (QPushButton* button : {runNow_, finishedClose_, retry_}) {
    button->resize(
        std::clamp(button->sizeHint().width(), d::kFinishedButtonWidth, d::kFinishedButtonMaxWidth),
        d::kFinishedButtonHeight);
    button->move(button->x(), buttonsTop);
    centre(button);
  }
  // After a failure "Try again" and "Close" stand side by side, the way out on the right.
  if (!retry_->text().isEmpty()) {
    const int gap = d::kFinishedButtonSpacing;
    // For example, Retry 150 wide, Close 150 wide and a gap of 20 in a window 800 wide gives left
    // = (800 - 320) / 2 = 240, with Close at 410.
    const int left = (kW - retry_->width() - gap - finishedClose_->width()) / 2;
    retry_->move(left, buttonsTop);
    finishedClose_->move(left + retry_->width() + gap, buttonsTop);
  }
}

void MainWindow::refreshAccessibleNames() {
  // Every acting control is named by its caption, an icon button by its hint.
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
    if (button->property("kvrRole").toString() == QLatin1String("indicator")) continue;
    const QString caption =
        button->icon().isNull() && !button->text().isEmpty() &&
                button->property("kvrRole").toString() != QLatin1String("titleClose") &&
                button->property("kvrRole").toString() != QLatin1String("titleMinimize")
            ? button->text()
            : button->toolTip();
    button->setAccessibleName(caption.isEmpty() ? button->text() : caption);
  }
  // The path field and the progress bar have no caption of their own, so they borrow their page's
  // label text.
  path_->setAccessibleName(choosePath_->text());
  bar_->setAccessibleName(downloadTitle_->text());
}

void MainWindow::setInstallOptions(bool desktopIcon, bool taskbarPin) {
  desktopIcon_->setChecked(desktopIcon);
  taskbarPin_->setChecked(taskbarPin);
}

bool MainWindow::desktopIconChecked() const {
  return desktopIcon_->isChecked();
}

bool MainWindow::taskbarPinChecked() const {
  return taskbarPin_->isChecked();
}

std::string MainWindow::pathText() const {
  return toStdString(path_->text());
}

void MainWindow::setPathText(const std::string& text) {
  path_->setText(toQString(text));
  // Re-synced so the next user edit is compared against the text the program set.
  pathShown_ = toStdString(path_->text());
}

void MainWindow::lockDestination() {
  path_->setEnabled(false);
  browse_->setEnabled(false);
  customize_->hide();
}

// `path_` loses focus first. `folderChooser`, when set, replaces the dialog; otherwise the chooser
// opens at the field's current text in the window's language.
std::string MainWindow::chooseFolder(const std::string& title) {
  path_->clearFocus();
  if (folderChooser) return folderChooser(title);
  return chooseMachineFolder(this, machine_, title, pathText(), language_);
}

void MainWindow::setInstallButtonsEnabled(bool enabled) {
  installNow_->setEnabled(enabled);
  optionInstall_->setEnabled(enabled);
}

void MainWindow::showPage(QWidget* page) {
  pages_->setCurrentWidget(page);
  // The first control of the page takes the focus, so Tab walks the page from its start.
  if (QWidget* first = page->nextInFocusChain(); first && isVisible()) {
    // Walks the focus chain from the page until it finds the first visible, enabled, tab-focusable
    // control, or until the chain leaves the page.
    for (QWidget* w = first; w && w != page; w = w->nextInFocusChain()) {
      if (w->isVisibleTo(page) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
        w->setFocus(Qt::TabFocusReason);
        break;
      }
      if (!page->isAncestorOf(w)) break;
    }
  }
}

void MainWindow::showInstallOptionPage() {
  taskbarPin_->show();
  showPage(optionPage_);
}

void MainWindow::layoutMainPage(bool hasWelcomeOffers) {
  hasWelcomeOffers_ = hasWelcomeOffers;
  // `welcomeShown` is called every time offers are reported, not only the first time.
  if (hasWelcomeOffers && welcomeShown) welcomeShown();
  welcomePanel_->setVisible(hasWelcomeOffers);
  relayout();
  // Laid out again on the page on show (after a language change): the focus stays where it is.
  if (pages_->currentWidget() != mainPage_ || !isVisible()) showPage(mainPage_);
}

void MainWindow::showOfferPage() {
  showPage(recomPage_);
}

void MainWindow::showDownloadPage() {
  // The language box is hidden from here on. The carousel texts are refreshed only if a language
  // has been applied.
  languageBox_->hide();
  if (language_) carousel_->setTexts(CarouselSlideTexts(*language_));
  carousel_->showSlide(0);
  showPage(downloadPage_);
}

void MainWindow::raiseWindow() {
  // Without a window system (offscreen) there is no front to come to.
  static const bool canRaise = QGuiApplication::platformName() != QLatin1String("offscreen");
  if (!canRaise) return;
  raise();
  activateWindow();
}

void MainWindow::restoreToFront() {
  if (isMinimized()) showNormal();
  // A hidden window is not raised; only a minimized one is restored.
  if (!isVisible()) return;
  raiseWindow();
}

// Centred on the screen's free area. The page is shown after `show()` so that `showPage` can set
// the focus, which it does only when visible.
void MainWindow::showWindow() {
  if (QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
  show();
  raiseWindow();
  showPage(static_cast<QWidget*>(pages_->currentWidget()));
  markForBench("main");
}

// --- ProgressView ---------------------------------------------------------------------------

void MainWindow::showProgress(int position, const std::string& text) {
  bar_->setValue(position);
  setProgressText(text);
}

void MainWindow::setProgressText(const std::string& text) {
  // The window stays left to right in every language, but a progress text written right to
  // left (the Arabic one) reads right to left, as its translators wrote it.
  const QString shown = toQString(text);
  installing_->setText(shown);
  // `isRightToLeft()` judges the text by its first strong character, so an Arabic text flips this
  // one label.
  installing_->setLayoutDirection(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

void MainWindow::reportTaskbar(int position, int total) {
  // Only stored here.
  taskbar_ = {position, total};
}

void MainWindow::setDownloadCloseEnabled(bool enabled) {
  downloadClose_->setEnabled(enabled);
}

void MainWindow::setInstallNowEnabled(bool enabled) {
  installNow_->setEnabled(enabled);
}

void MainWindow::showFinishedPage(const FinishedPageDecision& decision) {
  // Brought to the front first, so the focus and the alert below reach a visible window.
  restoreToFront();
  logoOk_->setVisible(decision.success);
  logoError_->setVisible(!decision.success);
  finishedTitle_->setText(toQString(decision.texts.title));
  finishedDescription_->setText(toQString(decision.texts.description));
  QPushButton* action = decision.success ? runNow_ : finishedClose_;
  action->setText(toQString(decision.texts.buttonCaption));
  runNow_->setVisible(decision.success);
  finishedClose_->setVisible(!decision.success);
  finishedCause_->setText(toQString(decision.texts.cause));
  finishedCause_->setVisible(!decision.texts.cause.empty());
  retry_->setText(toQString(decision.texts.retryCaption));
  retry_->setVisible(!decision.texts.retryCaption.empty());
  // Retry, when shown, takes the focus instead of Run Now or Close.
  if (retry_->isVisibleTo(finishedPage_)) action = retry_;
  // The result is heard when the page comes: with the button that takes the focus, and as an
  // alert of its own.
  QStringList result{finishedTitle_->text(), finishedDescription_->text()};
  if (!decision.texts.cause.empty()) result << finishedCause_->text();
  action->setAccessibleDescription(result.join(QLatin1Char(' ')));
  // All texts are set before `relayout`, which sizes the labels and buttons from them.
  relayout();
  showPage(finishedPage_);
  if (isVisible()) action->setFocus();
  QAccessibleEvent alert(finishedTitle_, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

void MainWindow::hideWindow() {
  hide();
}

std::string MainWindow::closeHint() const {
  return toStdString(mainClose_->toolTip());
}

QString MainWindow::currentPageName() const {
  return pages_->currentWidget()->objectName();
}

// --- Events ---------------------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event) {
  // A `queryClose` that returns false vetoes the close. When it is unset the close goes ahead, and
  // `closed` runs only after acceptance.
  if (actions_.queryClose && !actions_.queryClose()) {
    event->ignore();
    return;
  }
  event->accept();
  call(actions_.closed);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Escape is the page's close button, with one exception: after a success it could mean
  // "start the product" as well as "leave without it", so there it does nothing and the person
  // chooses with the page's buttons.
  if (event->key() == Qt::Key_Escape) {
    QWidget* page = pages_->currentWidget();
    if (page == finishedPage_ && runNow_->isVisibleTo(finishedPage_)) return;
    // On the download page Escape counts only once its close button is enabled; on every other
    // page it asks to close.
    if (page != downloadPage_ || downloadClose_->isEnabled()) call(actions_.requestClose);
    return;
  }
  QWidget::keyPressEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Re-centres Install Now horizontally only; its top is left as `layoutMain` set it.
  centre(installNow_);
}

}  // namespace kvr
