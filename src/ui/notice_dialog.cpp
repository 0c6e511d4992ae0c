/*
 * Builds and runs the borderless notice dialog. The constructor lays a drag surface, a status
 * mark, a wrapped message and four buttons on the skinned surface, then shows either OK alone or
 * Yes and No. Every button and Escape go through answer(), which records the result and ends
 * exec(). showEvent centres the dialog each time it appears, and QtNoticeView::showNotice builds a
 * fresh dialog for each notice and returns answeredYes() once exec() returns.
 */
#include "ui/notice_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <string_view>

#include "i18n/language.h"
#include "ui/drag_surface.h"
#include "ui/skin.h"
#include "ui/skinned_dialog.h"
#include "ui/widget_form.h"

namespace kvr {

namespace {

namespace d = design;

constexpr int kWidth = d::kNoticeWidth;
constexpr int kHeight = d::kNoticeHeight;

// Each button starts hidden, and the constructor shows only the ones this notice uses. The caption
// doubles as the accessible name, so a screen reader speaks the translated text.
QPushButton* makeButton(QWidget* parent, std::string_view name, const QString& caption,
                        design::Box place, const char* role) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(toQName(name));
  button->setProperty("kvrRole", QString::fromLatin1(role));
  button->setGeometry(toRect(place));
  button->setAutoDefault(true);
  button->setAccessibleName(caption);
  button->hide();
  return button;
}

}  // namespace

NoticeDialog::NoticeDialog(QWidget* owner, const TLanguage& language, NoticeIcon icon,
                           const QString& text, NoticeButtons buttons)
    : QDialog(nullptr, Qt::FramelessWindowHint | Qt::Dialog), owner_(owner) {
  QWidget* surface =
      setUpSkinnedDialog(*this, QStringLiteral("Form_Notice"), QSize(kWidth, kHeight), text);
  auto* border = new QWidget(surface);
  border->setObjectName(QStringLiteral("Imgborder"));
  border->setGeometry(0, 0, kWidth, kHeight);
  makeDragSurface(border);

  auto* status = new QLabel(surface);
  status->setObjectName(QStringLiteral("ImageNoteStatus"));
  status->setGeometry(toRect(d::kNoticeIcon));
  // Index 0 the warning, index 1 the question mark.
  status->setProperty("kvrIcon", static_cast<int>(icon));
  status->setAlignment(Qt::AlignCenter);
  // The warning's own mark (not the failure page's error mark) and the question mark.
  const QPixmap mark =
      QIcon(icon == NoticeIcon::kWarning ? QStringLiteral(":/kvr/warning_mark.svg")
                                         : QStringLiteral(":/kvr/question_mark.svg"))
          .pixmap(status->size(), devicePixelRatioF());
  // If the resource yields no pixmap, a blue round badge with "!" or "?" stands in, so the notice
  // still carries a mark.
  if (!mark.isNull()) {
    status->setPixmap(mark);
  } else {
    status->setText(icon == NoticeIcon::kWarning ? QStringLiteral("!") : QStringLiteral("?"));
    status->setStyleSheet(QStringLiteral(
        "color: #ffffff; background-color: #3d7eff; border-radius: 20px; font-size: 24px;"));
  }
  // The mark only repeats what the message says: a screen reader reads the message, not an
  // English name for the picture.
  status->setAccessibleName(QString());

  auto* message = new QLabel(text, surface);
  message->setObjectName(QStringLiteral("lblStatusDes"));
  message->setGeometry(toRect(d::kNoticeText));
  message->setWordWrap(true);
  message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  message->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                             .arg(cssColour(d::colour::kNoticeText))
                             .arg(d::type::kNotice));
  makeDragSurface(message);

  // The captions come from the language's messages with English defaults, while the close hint
  // comes from this form's section.
  const std::string section = language.FormSection(d::name::kForm);
  auto* yes =
      makeButton(surface, d::name::kNoticeYes, toQString(language.GetMessage("M_NoticeYes", "Yes")),
                 d::kNoticeYes, "primary");
  auto* no =
      makeButton(surface, d::name::kNoticeNo, toQString(language.GetMessage("M_NoticeNo", "No")),
                 d::kNoticeNo, "secondary");
  auto* ok =
      makeButton(surface, d::name::kNoticeOk, toQString(language.GetMessage("M_NoticeOK", "OK")),
                 d::kNoticeOk, "primary");
  const QString closeHint = toQString(language.GetText(section, "btnClose.Hint", "Close"));
  auto* close =
      makeButton(surface, d::name::kNoticeClose, QString(), d::kNoticeClose, "titleClose");
  close->setToolTip(closeHint);
  close->setAccessibleName(closeHint);
  close->setIcon(artIcon(Art::kCloseGlyph));
  // If the close art is missing, a text cross keeps the button visible.
  if (close->icon().isNull()) close->setText(QStringLiteral("\u2715"));
  // Escape is the close button's key: Tab stays between the answers, which stand side by side.
  close->setFocusPolicy(Qt::NoFocus);
  close->show();

  connect(yes, &QPushButton::clicked, this, [this] { answer(true); });
  connect(no, &QPushButton::clicked, this, [this] { answer(false); });
  // OK, the close button and Escape all answer "No", so a warning notice always returns false.
  connect(ok, &QPushButton::clicked, this, [this] { answer(false); });
  connect(close, &QPushButton::clicked, this, [this] { answer(false); });

  // A caption wider than the designed button widens it about the same centre; the height stays
  // the design's 38 pixels whatever the skin's buttons elsewhere ask for.
  for (QPushButton* button : {yes, no, ok}) {
    button->ensurePolished();
    const int wanted = button->sizeHint().width();
    const QRect place = button->geometry();
    // For example, a button designed 100 wide and centred at x 250 whose caption wants 140 becomes
    // x 180, width 140. Buttons whose caption fits keep their designed box.
    if (wanted > button->width()) {
      button->setGeometry(place.center().x() - wanted / 2, place.y(), wanted, d::kNoticeOk.height);
    }
    // The height is pinned even when the width is unchanged, so a skin rule cannot make the
    // answers taller.
    button->setFixedHeight(d::kNoticeOk.height);
  }

  if (buttons == NoticeButtons::kOk) {
    ok->show();
    ok->setFocus();
  } else {
    yes->show();
    no->show();
    // With autoDefault, Enter presses the focused button, so a question defaults to "No" until the
    // user tabs to "Yes".
    no->setFocus();
    setTabOrder(yes, no);
  }
}

void NoticeDialog::answer(bool yes) {
  yes_ = yes;
  // yes_ is kept apart from the dialog result so answeredYes() can be read after exec() returns.
  done(yes ? QDialog::Accepted : QDialog::Rejected);
}

void NoticeDialog::keyPressEvent(QKeyEvent* event) {
  // Escape is the close button: "No".
  if (event->key() == Qt::Key_Escape) {
    answer(false);
    return;
  }
  QDialog::keyPressEvent(event);
}

void NoticeDialog::showEvent(QShowEvent* event) {
  // Centred over the main window while it is on show; otherwise on the screen.
  QRect over;
  // A hidden or minimized owner would place the dialog off view, so the screen's free area is used
  // instead. For example, with a 500 x 300 dialog over 0,0 1920 x 1040, it moves to 710,370.
  if (owner_ && owner_->isVisible() && !owner_->isMinimized()) {
    over = owner_->frameGeometry();
  } else if (QScreen* screen = this->screen()) {
    over = screen->availableGeometry();
  }
  // With neither an owner nor a screen, the rectangle stays invalid and the toolkit's own
  // placement is kept.
  if (over.isValid()) {
    move(over.left() + (over.width() - width()) / 2, over.top() + (over.height() - height()) / 2);
  }
  QDialog::showEvent(event);
}

bool QtNoticeView::showNotice(NoticeIcon icon, const std::string& text, NoticeButtons buttons) {
  // The English fallback is built on the first call and lives for the rest of the program, so the
  // reference passed to the dialog never dangles.
  static const TLanguage english("KVR");
  NoticeDialog dialog(owner_, language_ ? *language_ : english, icon, toQString(text), buttons);
  // exec() blocks in its own event loop until answer() calls done(), and the dialog is destroyed
  // when this function returns.
  dialog.exec();
  return dialog.answeredYes();
}

}  // namespace kvr
