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

namespace kvr {
namespace {

constexpr int kCloseSize = 34;

QColor fromRgb(std::uint32_t rgb) {
  return QColor::fromRgb(rgb & 0xFFFFFFu);
}

}  // namespace

QPixmap offerPixmap(const OfferPictureBytes& bytes) {
  QPixmap pixmap;
  if (!bytes.empty())
    pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                        static_cast<uint>(bytes.size()));
  return pixmap;
}

OfferPageFrame::OfferPageFrame(const OfferPageCommon& common, int offers,
                               OfferPageCallbacks callbacks, QWidget* parent)
    : QWidget(parent),
      common_(common),
      callbacks_(std::move(callbacks)),
      flags_(static_cast<std::size_t>(offers)) {
  initArtwork();
  setAutoFillBackground(false);
  if (common_.width > 0 && common_.height > 0)
    resize(common_.width, common_.height);
  else if (parent)
    resize(parent->size());

  tag_ = new QLabel(QString::fromStdString(common_.tag), this);
  tag_->setAlignment(Qt::AlignCenter);
  QString tagStyle = QStringLiteral(
      "background-color:#3d7eff;color:#ffffff;border-bottom-left-radius:8px;"
      "border-bottom-right-radius:8px;padding:4px 16px;");
  if (common_.tagFont.pixelSize > 0) {
    QFont font = tag_->font();
    font.setPixelSize(common_.tagFont.pixelSize);
    tag_->setFont(font);
    tagStyle +=
        QStringLiteral("color:#%1;").arg(common_.tagFont.rgb & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
  }
  tag_->setStyleSheet(tagStyle);

  yes_ = new QRadioButton(this);
  no_ = new QRadioButton(this);
  yes_->setAutoExclusive(false);  // the page decides; both may stand unticked
  no_->setAutoExclusive(false);
  yesLine_ = new OfferLinkLabel(this);
  noLine_ = new OfferLinkLabel(this);
  yesLine_->setLinkedText(common_.yesLine.text, common_.radioFont);
  noLine_->setLinkedText(common_.noLine, common_.radioFont);
  yes_->setAccessibleName(yesLine_->accessibleName());
  no_->setAccessibleName(noLine_->accessibleName());
  yesLine_->setBuddy(yes_);
  noLine_->setBuddy(no_);

  next_ = new QPushButton(
      QString::fromStdString(common_.nextTextAtStart.empty() ? common_.yesButtonText
                                                             : common_.nextTextAtStart),
      this);
  next_->setProperty("kvrRole", "primary");
  next_->setEnabled(false);
  next_->setAccessibleName(next_->text());

  close_ = new QPushButton(this);
  close_->setProperty("kvrRole", "titleClose");
  close_->setIcon(artworkIcon(Artwork::kCloseGlyph));
  close_->setIconSize(QSize(16, 16));
  close_->setFixedSize(kCloseSize, kCloseSize);
  close_->setToolTip(QString::fromStdString(common_.closeHint));
  close_->setAccessibleName(QString::fromStdString(common_.closeHint));
  close_->setFocusPolicy(Qt::StrongFocus);

  // A click or Space on a choice that is already made leaves it standing.
  connect(yes_, &QRadioButton::clicked, this, [this] { chooseYes(); });
  connect(no_, &QRadioButton::clicked, this, [this] { chooseNo(); });
  yesLine_->setOnClickOutsideLinks([this] { chooseYes(); });
  noLine_->setOnClickOutsideLinks([this] { chooseNo(); });
  yesLine_->setOnLinkItem([this](int item) { openLink(common_.yesLine, item); });
  connect(next_, &QPushButton::clicked, this, [this] { pressNext(); });
  connect(close_, &QPushButton::clicked, this, [this] { pressClose(); });
}

bool OfferPageFrame::yesChosen() const {
  return yes_->isChecked();
}
bool OfferPageFrame::noChosen() const {
  return no_->isChecked();
}

void OfferPageFrame::showChoice(bool yes) {
  yes_->setChecked(yes);
  no_->setChecked(!yes);
  next_->setEnabled(true);
  next_->setText(QString::fromStdString(yes ? common_.yesButtonText : common_.noButtonText));
  next_->setAccessibleName(next_->text());
  // The line that would change the choice shows the hand.
  yesLine_->setCursor(yes ? Qt::ArrowCursor : Qt::PointingHandCursor);
  noLine_->setCursor(yes ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void OfferPageFrame::chooseYes() {
  showChoice(true);
  afterYes();
}

void OfferPageFrame::chooseNo() {
  showChoice(false);
}

void OfferPageFrame::clearChoice() {
  yes_->setChecked(false);
  no_->setChecked(false);
  next_->setEnabled(false);
  next_->setText(QString::fromStdString(common_.yesButtonText));
  next_->setAccessibleName(next_->text());
  yesLine_->setCursor(Qt::PointingHandCursor);
  noLine_->setCursor(Qt::PointingHandCursor);
}

void OfferPageFrame::setFlags(int offer, OfferFlags flags) {
  flags_.at(static_cast<std::size_t>(offer)) = flags;
  if (callbacks_.flagsChanged) callbacks_.flagsChanged(offer, flags);
}

void OfferPageFrame::pressNext() {
  if (!next_->isEnabled()) return;
  const bool yes = yesChosen();
  for (int i = 0; i < static_cast<int>(flags_.size()); ++i) {
    const bool chosen = offerChosen(i, yes);
    setFlags(i, OfferFlags{chosen, chosen});
  }
  if (callbacks_.beforeNext) callbacks_.beforeNext();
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

void OfferPageFrame::layoutChoice() {
  const int w = width();
  tag_->adjustSize();
  tag_->resize(std::max(tag_->width(), common_.tagPos.width),
               std::max(tag_->height(), common_.tagPos.height));
  tag_->move((w - tag_->width()) / 2, 0);

  auto placeLine = [w](QRadioButton* choice, OfferLinkLabel* line, const OfferPos& pos, int top) {
    choice->adjustSize();
    const int maxWidth = pos.width > 0 ? pos.width : w - pos.left - choice->width() - 40;
    line->fitWidth(std::max(40, maxWidth));
    choice->move(pos.left, top + (line->height() - choice->height()) / 2);
    line->move(choice->geometry().right() + 1 + 10, top);
  };
  placeLine(yes_, yesLine_, common_.checkYes, common_.checkYes.top);
  placeLine(no_, noLine_, common_.checkNo, yesLine_->geometry().bottom() + 1 + common_.checkNo.top);

  next_->adjustSize();
  int nextWidth = std::max(next_->sizeHint().width(), common_.nextButton.minWidth);
  if (common_.nextButton.maxWidth > 0) nextWidth = std::min(nextWidth, common_.nextButton.maxWidth);
  next_->resize(nextWidth, std::max(next_->sizeHint().height(), common_.nextButton.height));
  next_->move((w - next_->width()) / 2, common_.nextButton.top);
  close_->move(w - close_->width(), 0);
  close_->raise();
}

void OfferPageFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  close_->move(width() - close_->width(), 0);
}

void dragWindowFrom(QWidget& frame, QMouseEvent& event) {
  if (event.button() != Qt::LeftButton) return;
  if (QWindow* handle = frame.window()->windowHandle(); handle && handle->startSystemMove())
    event.accept();
}

void OfferPageFrame::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  dragWindowFrom(*this, *event);
}

void OfferPageFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, fromRgb(common_.topRgb));
  gradient.setColorAt(1, fromRgb(common_.bottomRgb));
  painter.fillRect(rect(), gradient);
}

void OfferPageFrame::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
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
      break;
    default:
      break;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace kvr
