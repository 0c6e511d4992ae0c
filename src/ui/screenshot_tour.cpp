/*
 * Drives the installer's main window through a fixed list of pages for each entry of the language
 * box. After each page it checks that named captions fit their controls and that offer-frame
 * controls stay inside their frame, then grabs a picture. A notice dialog and a loading window are
 * grabbed too, and each picture is written on its own and on a contact sheet. showTourPage sets up
 * a page and then calls settle, so layout and paint run before the checks and the grab.
 * runScreenshotTour counts every problem line it prints and returns that count.
 */
#include "ui/screenshot_tour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <iostream>

#include "app/window_texts.h"
#include "i18n/language.h"
#include "i18n/language_names.h"
#include "install/finish_decision.h"
#include "ui/feature_carousel_view.h"
#include "ui/loading_window.h"
#include "ui/main_window.h"
#include "ui/notice_dialog.h"
#include "ui/offer_frames/sample_offers.h"
#include "ui/offer_frames/single_offer_frame.h"
#include "ui/offer_frames/two_offer_frame.h"
#include "ui/offer_frames/welcome_frame.h"
#include "ui/widget_form.h"

namespace kvr {

namespace {

// A caption needs its text's width plus the control's own margins.
bool captionFits(const QWidget& widget) {
  // An empty label, or one showing a pixmap, has no caption that could be clipped, so it passes.
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) return true;
    // A wrapped label grows downward, so only the height it needs at its current width is compared
    // with its height.
    if (label->wordWrap()) return label->heightForWidth(label->width()) <= label->height();
    // An unwrapped label must fit its size hint in both directions, with two pixels of height
    // slack: a hint 18 high passes in a label 16 high, but one 19 high fails.
    return label->sizeHint().width() <= label->width() &&
           label->sizeHint().height() <= label->height() + 2;
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
    if (button->text().isEmpty()) return true;
    // Only width is compared; the button's size hint already includes its own margins around the
    // text.
    return button->sizeHint().width() <= button->width();
  }
  // Any other kind of widget has no caption here and always passes.
  return true;
}

// Whether the widget is drawn whole: inside its parent and inside the window.
bool insideItsWindow(const QWidget& widget, const QWidget& window) {
  // A top-level widget, or the window itself, counts as inside; every other widget must lie within
  // its parent's rect and then, mapped to window coordinates, within the window's rect.
  if (!widget.parentWidget() || &widget == &window) return true;
  const QRect inParent = widget.geometry();
  if (!widget.parentWidget()->rect().contains(inParent)) return false;
  const QRect inWindow(widget.mapTo(&window, QPoint(0, 0)), widget.size());
  return window.rect().contains(inWindow);
}

void settle() {
  // Runs queued events so that the resizes, layouts and repaints caused by the previous calls are
  // applied before anything is measured or grabbed.
  QApplication::processEvents();
}

// The offer frames under parent (they carry no meta-object of their own, so no qobject_cast).
template <typename Frame>
std::vector<Frame*> framesIn(const QWidget& parent) {
  // Walks every descendant, not only direct children, and keeps each one whose dynamic type is
  // Frame or derives from it.
  std::vector<Frame*> frames;
  for (QWidget* widget : parent.findChildren<QWidget*>())
    if (auto* frame = dynamic_cast<Frame*>(widget)) frames.push_back(frame);
  return frames;
}

// The sample offers of the tour: the welcome panel, or one offer page at a time.
void showTourOffers(MainWindow& window, const std::string& languageName, const std::string& page) {
  if (page == "MainWithOffers") {
    QWidget* panel = window.welcomePanel();
    // An existing welcome frame is left in place, so showing this page twice adds no second frame.
    if (!framesIn<WelcomeFrame>(*panel).empty()) return;
    // Parented to the panel and sized to fill it, so Qt deletes the frame along with the panel.
    auto* frame = new WelcomeFrame(sampleWelcomeContent(languageName), {}, panel);
    frame->setGeometry(0, 0, panel->width(), panel->height());
    frame->show();
    return;
  }
  QWidget* host = window.offerHost();
  // Old offer frames are deleted first, so only the new frame is checked and drawn in the grab.
  for (OfferPageFrame* old : framesIn<OfferPageFrame>(*host)) delete old;
  OfferPageFrame* frame = nullptr;
  // Any page name other than OfferSingle, OfferTwo included, gets the two-offer frame.
  if (page == "OfferSingle")
    frame = new SingleOfferFrame(sampleSingleOfferContent(languageName), {}, host);
  else
    frame = new TwoOfferFrame(sampleTwoOfferContent(languageName), {}, host);
  frame->setGeometry(0, 0, host->width(), host->height());
  frame->show();
  window.showOfferPage();
}

// A control of an offer frame outside the frame, or a text cut short by its label.
void findMisplaced(const QWidget& frame, std::vector<std::string>& out) {
  const QRect area = frame.rect();
  // Each descendant visible relative to the frame is mapped into the frame's coordinates and named
  // by its first 24 characters of label text, or else of its accessible name.
  for (const QWidget* widget : frame.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&frame)) continue;
    const QRect r(widget->mapTo(&frame, QPoint(0, 0)), widget->size());
    const auto* label = qobject_cast<const QLabel*>(widget);
    const QString what = label && !label->text().isEmpty() ? label->text().left(24)
                                                           : widget->accessibleName().left(24);
    const std::string name =
        std::string(widget->metaObject()->className()) + " \"" + what.toStdString() + "\"";
    // One widget can give two lines: one for lying outside the page and one for a cut wrapped
    // label.
    if (!area.contains(r)) out.push_back(name + " outside the page");
    if (label && label->wordWrap() && !label->text().isEmpty() && label->pixmap().isNull() &&
        label->heightForWidth(label->width()) > label->height())
      out.push_back(name + " is cut short");
  }
}

}  // namespace

std::vector<std::string> misplacedOfferControls(const QWidget& window) {
  std::vector<std::string> misplaced;
  // Welcome frames and offer-page frames anywhere in the window are both searched; frames hidden
  // relative to the window are skipped.
  for (const WelcomeFrame* frame : framesIn<WelcomeFrame>(window))
    if (frame->isVisibleTo(&window)) findMisplaced(*frame, misplaced);
  for (const OfferPageFrame* frame : framesIn<OfferPageFrame>(window))
    if (frame->isVisibleTo(&window)) findMisplaced(*frame, misplaced);
  return misplaced;
}

std::vector<std::string> clippedCaptions(const QWidget& window) {
  std::vector<std::string> clipped;
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    // First pass: only visible widgets with an object name are tested with captionFits, and are
    // reported by that name.
    if (!widget->isVisibleTo(&window) || widget->objectName().isEmpty()) continue;
    if (!captionFits(*widget)) clipped.push_back(toStdString(widget->objectName()));
  }
  // Nothing with a text is cut by the edge of its panel or of the window, named or not (the
  // welcome panel's lines have no names).
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&window)) continue;
    const auto* label = qobject_cast<const QLabel*>(widget);
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    // Second pass: only labels and buttons with text; those cut by a panel or window edge are
    // reported by name, or by their first 24 characters of text, with " (outside)".
    if (!(label && !label->text().isEmpty()) && !(button && !button->text().isEmpty())) continue;
    if (!insideItsWindow(*widget, window)) {
      const QString name = widget->objectName().isEmpty()
                               ? (label ? label->text() : button->text()).left(24)
                               : widget->objectName();
      clipped.push_back(toStdString(name) + " (outside)");
    }
  }
  return clipped;
}

bool showLanguage(MainWindow& window, TLanguage& language, const std::string& languageName) {
  // Returns false without touching the window when the language cannot be loaded; otherwise it
  // selects the box entry if there is one, applies the language, and only then reads the
  // install-now caption for the composed texts.
  if (!LoadLanguage(language, languageName)) return false;
  if (auto index = languageBoxIndex(languageName)) window.selectLanguage(static_cast<int>(*index));
  window.applyLanguage(language);
  window.setWindowTexts(composeWindowTexts(language, languageName, window.installNowCaption()));
  return true;
}

const std::vector<std::string>& tourPages() {
  // Built once on the first call and returned by reference, so the order is the same for every
  // language.
  static const std::vector<std::string> pages{
      "Main",          "MainWithOffers", "OfferSingle",     "OfferTwo",
      "InstallOption", "Download",       "FinishedSuccess", "FinishedFailure"};
  return pages;
}

void showTourPage(MainWindow& window, const TLanguage& language, const std::string& languageName,
                  const std::string& page) {
  // MainWithOffers places the sample welcome frame before the main page is laid out with offers;
  // Main is laid out without them.
  if (page == "Main" || page == "MainWithOffers") {
    if (page == "MainWithOffers") showTourOffers(window, languageName, page);
    window.layoutMainPage(page == "MainWithOffers");
  } else if (page == "OfferSingle" || page == "OfferTwo") {
    showTourOffers(window, languageName, page);
  } else if (page == "InstallOption") {
    window.setPathText("C:\\Program Files\\Kelvra Screen Recorder\\");
    window.showInstallOptionPage();
  } else if (page == "Download") {
    window.showDownloadPage();
    window.carousel()->holdStill();
    // The bar value 6700 is paired with a text for 67, the 67 % the Download page shows.
    window.showProgress(6700, progressText(language, languageName, 67));
  } else if (page == "FinishedSuccess" || page == "FinishedFailure") {
    FinishedPageDecision decision;
    decision.success = page == "FinishedSuccess";
    // The failure page takes the window's close hint and a sample failure of kind kMismatch.
    decision.texts = decision.success ? SuccessPageTexts(language)
                                      : FailurePageTexts(language, window.closeHint(),
                                                         {SetupFailureKind::kMismatch, 4});
    window.showFinishedPage(decision);
  }
  // Settles after every page so that the caller's checks and grab see the final layout.
  settle();
}

int runScreenshotTour(const Machine& machine, const std::filesystem::path& dir) {
  int clippedCount = 0;
  std::filesystem::create_directories(dir);
  for (const LanguageBoxEntry& entry : kLanguageBox) {
    const std::string name(entry.internalName);
    // A fresh window per language: the Finished page cannot be left once shown.
    MainWindow window(machine);
    TLanguage language("KVR");
    // The box starts at index 0; showLanguage then selects the entry of the language being toured.
    window.setLanguageBox(kLanguageBox, 0);
    // A language that cannot be loaded is skipped entirely: no folder, no pictures and nothing
    // counted.
    if (!showLanguage(window, language, name)) continue;
    window.show();
    settle();
    const std::filesystem::path folder = dir / name;
    std::filesystem::create_directories(folder);
    std::vector<std::pair<std::string, QPixmap>> shots;
    for (const std::string& page : tourPages()) {
      showTourPage(window, language, name, page);
      // Every clipped caption and every misplaced offer control is printed with its language and
      // page, and all of them add to the one count that is returned.
      for (const std::string& control : clippedCaptions(window)) {
        std::cerr << name << " " << page << ": " << control << " is cut short\n";
        ++clippedCount;
      }
      for (const std::string& problem : misplacedOfferControls(window)) {
        std::cerr << name << " " << page << ": " << problem << "\n";
        ++clippedCount;
      }
      shots.emplace_back(page, window.grab());
    }
    {
      // Scoped, so the dialog is destroyed once grabbed and before the loading window is shown.
      NoticeDialog notice(&window, language, NoticeIcon::kQuestion,
                          toQString(productMessage(language, "M_AreSure",
                                                   "Are you sure you want to cancel the "
                                                   "installation of %s?")),
                          NoticeButtons::kYesNo);
      notice.show();
      settle();
      shots.emplace_back("Notice", notice.grab());
    }
    {
      LoadingWindow loading(&window, toQString(productMessage(language, "M_ReadypgText",
                                                              "Preparing for %s installation...")));
      loading.show();
      settle();
      shots.emplace_back("Loading", loading.grab());
    }
    // The contact sheet: every picture at half size, three to a row.
    constexpr int kColumns = 3;
    // Each cell is half the window plus 10 pixels, and every picture is drawn 5 pixels in, leaving
    // a 5-pixel border round a half-size window picture.
    const int cellWidth = MainWindow::kWidth / 2 + 10;
    const int cellHeight = MainWindow::kHeight / 2 + 10;
    // Rounds up: the eight pages plus the notice and loading pictures make 10 shots, so (10 + 2) /
    // 3 = 4 rows, the last holding one picture.
    const int rows = static_cast<int>((shots.size() + kColumns - 1) / kColumns);
    QPixmap sheet(cellWidth * kColumns, cellHeight * rows);
    sheet.fill(QColor(16, 16, 16));
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < shots.size(); ++i) {
      const auto& [page, picture] = shots[i];
      // Each picture is also saved at full size as <page>.png in the language's folder.
      picture.save(QString::fromStdString((folder / (page + ".png")).string()));
      // Shot i goes to column i % 3 and row i / 3; shot 7 lands in column 1 of row 2.
      const int column = static_cast<int>(i) % kColumns;
      const int row = static_cast<int>(i) / kColumns;
      painter.drawPixmap(
          column * cellWidth + 5, row * cellHeight + 5,
          picture.scaled(picture.size() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // Painting is ended before the sheet is saved, so the saved file holds every drawn picture.
    painter.end();
    sheet.save(QString::fromStdString((dir / (name + ".png")).string()));
    window.hide();
  }
  // The total over all languages; runScreenshotTourApp turns any nonzero total into exit code 1.
  return clippedCount;
}

}  // namespace kvr
