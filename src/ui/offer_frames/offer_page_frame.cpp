/*
 * Implements the page that the one-offer and two-offer screens share. The constructor builds the
 * tag, the two choice marks with their link lines, Next and the close button from the common
 * content. Subclasses place these through applyCommonLayout from layoutContent, which every resize
 * triggers. Choices go through showChoice, which guards the marks' toggled signals with
 * settingChoice_ and sets Next's caption and enabled state. pressNext and pressClose store one
 * flag pair per offer and report each through flagsChanged before calling the page callbacks.
 */
#include "ui/offer_frames/offer_page_frame.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QWindow>

#include "ui/artwork/artwork.h"
#include "ui/offer_frames/offer_link_label.h"
#include "ui/offer_frames/qt_offer_measure.h"

namespace kvr {
namespace {

QColor fromRgb(std::uint32_t rgb) {
  // Only the low 24 bits give the colour.
  return QColor::fromRgb(rgb & 0xFFFFFFu);
}

}  // namespace

void place(QWidget& widget, const OfferRect& rect) {
  widget.setGeometry(rect.x, rect.y, rect.width, rect.height);
}

void placeText(QLabel& label, const OfferRect& rect) {
  // Wrapping is turned on before the geometry is set, so the text breaks within the rectangle's
  // width.
  label.setWordWrap(true);
  label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  place(label, rect);
}

OfferPageFrame::OfferPageFrame(const OfferPageCommon& common, int offers,
                               OfferPageCallbacks callbacks, QWidget* parent)
    : QWidget(parent),
      common_(common),
      callbacks_(std::move(callbacks)),
      flags_(static_cast<std::size_t>(offers)) {
  initArtwork();
  setAutoFillBackground(false);
  // The page fills what the window gives it; the style's design is centred in it.
  if (parent)
    resize(parent->size());
  else if (common_.width > 0 && common_.height > 0)
    resize(common_.width, common_.height);
  setAccessibleName(QString::fromStdString(common_.tag));

  tag_ = new OfferPictureLabel(this);
  tag_->setTextFormat(Qt::PlainText);
  tag_->setText(QString::fromStdString(common_.tag));
  tag_->setAlignment(Qt::AlignCenter);
  tag_->setBackground(common_.tagPictures, common_.tagSlices);
  // Without a decoded tag picture, the label draws a coloured tab with rounded lower corners from
  // its style sheet.
  QString tagStyle = tag_->drawsPicture()
                         ? QStringLiteral("background:transparent;color:#ffffff;")
                         : QStringLiteral(
                               "background-color:#3d7eff;color:#ffffff;border-bottom-left-radius:"
                               "8px;border-bottom-right-radius:8px;");
  if (common_.tagFont.pixelSize > 0) {
    QFont font = tag_->font();
    font.setPixelSize(common_.tagFont.pixelSize);
    tag_->setFont(font);
    // Same colour format as elsewhere: the low 24 bits as six hex digits.
    tagStyle +=
        QStringLiteral("color:#%1;").arg(common_.tagFont.rgb & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
  }
  tag_->setStyleSheet(tagStyle);

  yes_ = new OfferChoiceMark(this);
  no_ = new OfferChoiceMark(this);
  yes_->setPictures(common_.radioOn, common_.radioOff);
  no_->setPictures(common_.radioOn, common_.radioOff);
  // Without auto-exclusivity Qt does not force one mark to stay checked. showChoice and
  // clearChoice set both marks, which lets neither be checked.
  yes_->setAutoExclusive(false);  // the page decides; both may stand unticked
  no_->setAutoExclusive(false);
  yesLine_ = new OfferLinkLabel(this);
  noLine_ = new OfferLinkLabel(this);
  yesLine_->setLinkedText(common_.yesLine.text, common_.radioFont);
  // The no line is a bare string and gets no link handler below, so any link items in it open
  // nothing.
  noLine_->setLinkedText(common_.noLine, common_.radioFont);
  yes_->setAccessibleName(yesLine_->accessibleName());
  no_->setAccessibleName(noLine_->accessibleName());
  yesLine_->setBuddy(yes_);
  noLine_->setBuddy(no_);

  next_ = new OfferNextButton(this);
  // Before any choice, Next shows nextTextAtStart when it is set, else the yes caption.
  next_->setText(QString::fromStdString(common_.nextTextAtStart.empty() ? common_.yesButtonText
                                                                        : common_.nextTextAtStart));
  next_->setProperty("kvrRole", "primary");
  next_->setLook(common_.nextPictures, common_.nextSlices, common_.nextFont);
  // Next stays disabled until showChoice runs, so neither a click nor Enter can leave the page
  // without a choice.
  next_->setEnabled(false);
  next_->setAccessibleName(next_->text());

  close_ = new QPushButton(this);
  close_->setProperty("kvrRole", "titleClose");
  close_->setIcon(artworkIcon(Artwork::kCloseGlyph));
  close_->setIconSize(QSize(16, 16));
  close_->setFixedSize(kOfferCloseSize, kOfferCloseSize);
  close_->setToolTip(QString::fromStdString(common_.closeHint));
  close_->setAccessibleName(QString::fromStdString(common_.closeHint));
  close_->setFocusPolicy(Qt::StrongFocus);

  // A mouse click, Space and a screen reader's toggle action all arrive as a toggle; a choice
  // that is already made stays standing.
  connect(yes_, &QAbstractButton::toggled, this, [this](bool on) { choiceToggled(true, on); });
  connect(no_, &QAbstractButton::toggled, this, [this](bool on) { choiceToggled(false, on); });
  // A click on a line outside its links chooses that line, the same as a click on its mark.
  yesLine_->setOnClickOutsideLinks([this] { chooseYes(); });
  noLine_->setOnClickOutsideLinks([this] { chooseNo(); });
  yesLine_->setOnLinkItem([this](int item) { openLink(common_.yesLine, item); });
  connect(next_, &QPushButton::clicked, this, [this] { pressNext(); });
  connect(close_, &QPushButton::clicked, this, [this] { pressClose(); });
}

void OfferPageFrame::choiceToggled(bool yesMark, bool on) {
  // Toggles caused by showChoice or clearChoice themselves are ignored.
  if (settingChoice_) return;
  // Unticking the mark of the standing choice puts it back: a choice is changed by the other one.
  if (on || !(yesMark ? no_ : yes_)->isChecked()) {
    if (yesMark)
      chooseYes();
    else
      chooseNo();
  }
}

void OfferPageFrame::focusFirstControl() {
  yes_->setFocus(Qt::OtherFocusReason);
}

bool OfferPageFrame::yesChosen() const {
  return yes_->isChecked();
}
bool OfferPageFrame::noChosen() const {
  return no_->isChecked();
}

void OfferPageFrame::showChoice(bool yes) {
  // The flag is raised around both setChecked calls so that their toggled signals do not re-enter
  // choiceToggled.
  settingChoice_ = true;
  yes_->setChecked(yes);
  no_->setChecked(!yes);
  settingChoice_ = false;
  next_->setEnabled(true);
  next_->setText(QString::fromStdString(yes ? common_.yesButtonText : common_.noButtonText));
  next_->setAccessibleName(next_->text());
  // The line that would change the choice shows the hand.
  yesLine_->setCursor(yes ? Qt::ArrowCursor : Qt::PointingHandCursor);
  noLine_->setCursor(yes ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void OfferPageFrame::chooseYes() {
  showChoice(true);
  // afterYes is a hook that runs only for yes, after the marks and Next are updated.
  afterYes();
}

void OfferPageFrame::chooseNo() {
  showChoice(false);
}

void OfferPageFrame::clearChoice() {
  settingChoice_ = true;
  yes_->setChecked(false);
  no_->setChecked(false);
  settingChoice_ = false;
  next_->setEnabled(false);
  // Back to the start state: both marks clear, Next disabled and captioned with the yes text.
  // nextTextAtStart is not used here.
  next_->setText(QString::fromStdString(common_.yesButtonText));
  next_->setAccessibleName(next_->text());
  yesLine_->setCursor(Qt::PointingHandCursor);
  noLine_->setCursor(Qt::PointingHandCursor);
}

void OfferPageFrame::setFlags(int offer, OfferFlags flags) {
  // at() throws for an offer outside the range given to the constructor.
  flags_.at(static_cast<std::size_t>(offer)) = flags;
  if (callbacks_.flagsChanged) callbacks_.flagsChanged(offer, flags);
}

void OfferPageFrame::pressNext() {
  // pressNext is public, so this guard also covers direct calls made while no choice stands.
  if (!next_->isEnabled()) return;
  const bool yes = yesChosen();
  for (int i = 0; i < static_cast<int>(flags_.size()); ++i) {
    // Both flags follow offerChosen. By default each offer is picked and installed exactly when
    // yes stands.
    const bool chosen = offerChosen(i, yes);
    setFlags(i, OfferFlags{chosen, chosen});
  }
  if (callbacks_.beforeNext) callbacks_.beforeNext();
  // The page hides after beforeNext and before next receives the choice.
  hide();
  if (callbacks_.next) callbacks_.next(yes);
}

void OfferPageFrame::pressClose() {
  // The choice as it stands is what was picked; nothing is installed by leaving.
  const bool yes = yesChosen();
  for (int i = 0; i < static_cast<int>(flags_.size()); ++i)
    setFlags(i, OfferFlags{offerChosen(i, yes), flags_[static_cast<std::size_t>(i)].install});
  if (callbacks_.close) callbacks_.close();
}

void OfferPageFrame::openLink(const OfferLinkedText& text, int item) const {
  openOfferLinkItem(text, item, callbacks_.openLink);
}

void OfferPageFrame::applyCommonLayout(const OfferRect& tag, const OfferChoiceLayout& choice,
                                       std::vector<std::string> clamped) {
  // Kept so that clampedControls can report which controls the layout moved back into the page.
  clamped_ = std::move(clamped);
  place(*tag_, tag);
  place(*yes_, choice.yesMark);
  placeText(*yesLine_, choice.yesLine);
  place(*no_, choice.noMark);
  placeText(*noLine_, choice.noLine);
  place(*next_, choice.next);
  place(*close_, choice.close);
  // Raised so the close button stays above siblings that overlap its rectangle, including ones
  // created after it.
  close_->raise();
}

void OfferPageFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Every resize lays the page out again through the subclass.
  layoutContent();
}

void dragWindowFrom(QWidget& frame, QMouseEvent& event) {
  if (event.button() != Qt::LeftButton) return;
  // startSystemMove hands the drag to the window system. The event is accepted only when the move
  // actually started.
  if (QWindow* handle = frame.window()->windowHandle(); handle && handle->startSystemMove())
    event.accept();
}

void OfferPageFrame::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  dragWindowFrom(*this, *event);
}

void OfferPageFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A vertical gradient that runs from the top colour to the bottom colour over the page's full
  // height.
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, fromRgb(common_.topRgb));
  gradient.setColorAt(1, fromRgb(common_.bottomRgb));
  painter.fillRect(rect(), gradient);
}

void OfferPageFrame::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      // Escape acts as the close button does, keeping the choice as it stands.
      pressClose();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter presses the focused button, else an enabled "Next".
      if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button != next_) {
        button->click();
        return;
      }
      if (next_->isEnabled()) {
        pressNext();
        return;
      }
      // Enter with Next disabled and no other button focused falls through to the base handler.
      break;
    default:
      break;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace kvr
