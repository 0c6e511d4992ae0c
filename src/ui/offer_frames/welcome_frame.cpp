/*
 * Shows the welcome panel: a title, up to two check-box lines for offers and a legal line. All
 * kMaxOffers box-and-line pairs are always created, but only the first offers_ are shown, and
 * offers_ is fixed at construction. apply pushes the content's colour, size, texts, fonts and
 * check pictures into the widgets and then lays them out. refresh swaps in new content but keeps
 * the original offer count. Ticks go through ticked into flags_ and the flagsChanged callback.
 */
#include "ui/offer_frames/welcome_frame.h"

#include <algorithm>

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>

#include "ui/offer_frames/offer_frame_parts.h"
#include "ui/offer_frames/offer_link_label.h"
#include "ui/offer_frames/offer_page_frame.h"
#include "ui/offer_frames/qt_offer_measure.h"

namespace kvr {

WelcomeFrame::WelcomeFrame(const WelcomeFrameContent& content, WelcomeFrameCallbacks callbacks,
                           QWidget* parent)
    : QWidget(parent),
      content_(content),
      callbacks_(std::move(callbacks)),
      offers_(std::min(static_cast<int>(content.offers.size()), kMaxOffers)) {
  setObjectName(QStringLiteral("welcomePanel"));
  setAttribute(Qt::WA_StyledBackground);
  title_ = new QLabel(this);
  title_->setTextFormat(Qt::PlainText);
  for (int i = 0; i < kMaxOffers; ++i) {
    auto* box = new OfferCheckMark(this);
    auto* line = new OfferLinkLabel(this);
    boxes_[static_cast<std::size_t>(i)] = box;
    lines_[static_cast<std::size_t>(i)] = line;
    box->setVisible(i < offers_);
    line->setVisible(i < offers_);
    connect(box, &QCheckBox::toggled, this, [this, i](bool on) { ticked(i, on); });
    // A click on the line outside its links toggles the box, which then goes through the toggled
    // signal to ticked.
    line->setOnClickOutsideLinks([box] { box->toggle(); });
    line->setOnLinkItem([this, i](int item) {
      openOfferLinkItem(content_.offers[static_cast<std::size_t>(i)].line, item,
                        callbacks_.openLink);
    });
  }
  legal_ = new OfferLinkLabel(this);
  legal_->setOnLinkItem(
      [this](int item) { openOfferLinkItem(content_.legal, item, callbacks_.openLink); });
  // The chain covers both pairs whether or not the second one is shown.
  setTabOrder(boxes_[0], lines_[0]);
  setTabOrder(lines_[0], boxes_[1]);
  setTabOrder(boxes_[1], lines_[1]);
  setTabOrder(lines_[1], legal_);

  // The ticks below come after apply and after the callbacks are stored. Each setChecked(true) on
  // an unticked box emits toggled, so flagsChanged reports every offer that starts ticked.
  apply();
  // Offers that ask for it start ticked, as if their line had been clicked.
  for (int i = 0; i < offers_; ++i)
    if (content_.offers[static_cast<std::size_t>(i)].tickedAtStart)
      boxes_[static_cast<std::size_t>(i)]->setChecked(true);
}

void WelcomeFrame::refresh(const WelcomeFrameContent& content) {
  const int shown = offers_;
  content_ = content;
  // The offers stay those of the first build; only their texts and the style change.
  content_.offers.resize(static_cast<std::size_t>(std::max(shown, 0)));
  apply();
}

void WelcomeFrame::untickAll() {
  // Only boxes that were ticked emit toggled, so only those offers report flags {false, false}.
  for (int i = 0; i < offers_; ++i) boxes_[static_cast<std::size_t>(i)]->setChecked(false);
}

void WelcomeFrame::apply() {
  // Only the low 24 bits are used, zero-padded to six hex digits. For example, 0x12ABCDEF gives
  // "#abcdef" and 0xFF gives "#0000ff".
  const QString background =
      QStringLiteral("#%1").arg(content_.backgroundRgb & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
  setStyleSheet(QStringLiteral("QWidget#welcomePanel{background-color:%1;}").arg(background));
  // A positive panelHeight resizes the parent to that height, keeping its width, and the frame
  // matches it. Otherwise the frame fills the parent's current size.
  if (parentWidget() && content_.panelHeight > 0) {
    parentWidget()->resize(parentWidget()->width(), content_.panelHeight);
    resize(parentWidget()->width(), content_.panelHeight);
  } else if (parentWidget()) {
    resize(parentWidget()->size());
  }
  title_->setText(QString::fromStdString(content_.title));
  // Every box gets the pictures, including a hidden second one.
  for (OfferCheckMark* box : boxes_) box->setPictures(content_.checkOn, content_.checkOff);
  applyOfferFont(*title_, content_.labelFont);
  for (int i = 0; i < offers_; ++i) {
    auto* line = lines_[static_cast<std::size_t>(i)];
    line->setLinkedText(content_.offers[static_cast<std::size_t>(i)].line.text, content_.checkFont);
    // The box's accessible name is taken from the line after setLinkedText, so it follows the
    // current language.
    boxes_[static_cast<std::size_t>(i)]->setAccessibleName(line->accessibleName());
  }
  legal_->setLinkedText(content_.legal.text, content_.labelFont);
  layoutContent();
}

void WelcomeFrame::ticked(int offer, bool on) {
  // The picked and install flags both follow the tick.
  const OfferFlags flags{on, on};
  flags_[static_cast<std::size_t>(offer)] = flags;
  if (callbacks_.flagsChanged) callbacks_.flagsChanged(offer, flags);
}

void WelcomeFrame::layoutContent() {
  const WelcomeLayout layout =
      layoutWelcomePanel(content_, {width(), height()}, QtOfferMeasure(*this));
  // Each layout replaces the list of clamped controls.
  clamped_ = layout.clamped;
  placeText(*title_, layout.title);
  for (int i = 0; i < offers_; ++i) {
    place(*boxes_[static_cast<std::size_t>(i)], layout.boxes[static_cast<std::size_t>(i)]);
    placeText(*lines_[static_cast<std::size_t>(i)], layout.lines[static_cast<std::size_t>(i)]);
  }
  placeText(*legal_, layout.legal);
}

void WelcomeFrame::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  dragWindowFrom(*this, *event);
}

void WelcomeFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize from apply also lands here, so apply's own layoutContent call afterwards lays the
  // frame out a second time.
  layoutContent();
}

}  // namespace kvr
