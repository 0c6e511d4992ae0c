/*
 * Answers the offer layout's size questions by building a hidden widget of the kind each frame
 * uses. The widget is a child of the frame, so the frame's style sheet applies. Each call reads
 * the widget's size hint and destroys the widget when it returns. Texts are measured as an
 * OfferLinkLabel or a plain label, marks as the skin's radio button and check box, and buttons
 * with the primary role property.
 */
#include "ui/offer_frames/qt_offer_measure.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

#include "ui/offer_frames/offer_frame_parts.h"
#include "ui/offer_frames/offer_link_label.h"

namespace kvr {
namespace {

OfferSize fromQSize(QSize size) {
  return {size.width(), size.height()};
}

// A hidden stand-in in the frame, polished so that its style sheet counts.
template <typename Widget>
std::unique_ptr<Widget> standIn(QWidget& frame) {
  // The widget is parented to the frame but owned by the unique_ptr. It is deleted when the
  // pointer goes out of scope, which also removes it from the frame.
  auto widget = std::make_unique<Widget>(&frame);
  widget->hide();
  return widget;
}

}  // namespace

OfferSize QtOfferMeasure::text(const std::string& text, const OfferFont& font, int maxWidth,
                               bool linked) const {
  // Empty text measures as a default OfferSize.
  if (text.empty()) return {};
  std::unique_ptr<QLabel> label;
  if (linked) {
    auto line = standIn<OfferLinkLabel>(frame_);
    line->setLinkedText(text, font);
    label = std::move(line);
  } else {
    label = standIn<QLabel>(frame_);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromStdString(text));
    applyOfferFont(*label, font);
  }
  // Polishing applies the style sheet before the size hint is read.
  label->ensurePolished();
  label->setWordWrap(false);
  const QSize oneLine = label->sizeHint();
  // A 520-pixel line with maxWidth 400 is measured wrapped, as 400 by the wrapped height. A
  // 300-pixel line keeps its one-line size. A maxWidth of 0 or less means no limit.
  if (maxWidth <= 0 || oneLine.width() <= maxWidth) return fromQSize(oneLine);
  label->setWordWrap(true);
  return {maxWidth, label->heightForWidth(maxWidth)};
}

int QtOfferMeasure::lineHeight(const OfferFont& font) const {
  auto label = standIn<QLabel>(frame_);
  applyOfferFont(*label, font);
  label->ensurePolished();
  return QFontMetrics(label->font()).height();
}

OfferSize QtOfferMeasure::choiceMark() const {
  auto mark = standIn<QRadioButton>(frame_);
  mark->ensurePolished();
  return fromQSize(mark->sizeHint());
}

OfferSize QtOfferMeasure::checkMark() const {
  auto mark = standIn<QCheckBox>(frame_);
  mark->ensurePolished();
  return fromQSize(mark->sizeHint());
}

OfferSize QtOfferMeasure::button(const std::string& caption, int pixelSize) const {
  auto button = standIn<QPushButton>(frame_);
  // The same role property the page sets on Next, so the same style-sheet rules size this button.
  button->setProperty("kvrRole", "primary");
  if (pixelSize > 0) {
    QFont f = button->font();
    f.setPixelSize(pixelSize);
    button->setFont(f);
  }
  button->setText(QString::fromStdString(caption));
  button->ensurePolished();
  return fromQSize(button->sizeHint());
}

OfferSize QtOfferMeasure::closeButton() const {
  // Fixed, matching the setFixedSize call in the page constructor.
  return {kOfferCloseSize, kOfferCloseSize};
}

}  // namespace kvr
