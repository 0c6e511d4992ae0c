/*
 * Decodes the style's picture bytes into pixmaps and draws them on choice marks, check marks, Next
 * and the tag. Each widget decodes its normal picture when its pictures are set, and that picture
 * decides whether it paints pictures at all. State pictures are decoded on each paint by
 * offerStatePixmap, which falls back to normal. A widget without a decoded normal picture paints
 * as its Qt base class does.
 */
#include "ui/offer_frames/offer_picture_widgets.h"

#include "offers/offer_images.h"

#include <qdrawutil.h>
#include <QPainter>

#include <algorithm>

namespace kvr {

QPixmap offerPixmap(const OfferPictureBytes& bytes) {
  QPixmap pixmap;
  // Decoded only when its declared size fits a page.
  if (offerPictureFits(bytes))
    pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                        static_cast<uint>(bytes.size()));
  return pixmap;
}

QPixmap offerStatePixmap(const OfferPictureSet& set, bool enabled, bool down, bool hover) {
  const OfferPictureBytes* bytes = &set.normal;
  // Preference order: disabled when disabled, else down, else hover. Each is taken only if the set
  // has bytes for it.
  if (!enabled && !set.disabled.empty()) {
    bytes = &set.disabled;
  } else if (enabled && down && !set.down.empty()) {
    bytes = &set.down;
  } else if (enabled && hover && !set.hover.empty()) {
    bytes = &set.hover;
  }
  QPixmap pixmap = offerPixmap(*bytes);
  // A state picture that fails to decode falls back to normal, which may itself be null.
  return pixmap.isNull() ? offerPixmap(set.normal) : pixmap;
}

void drawSlicedPixmap(QPainter& painter, const QRect& target, const QPixmap& picture,
                      OfferSlices slices) {
  // Negative margins are clamped to 0.
  const QMargins margins(std::max(0, slices.left), std::max(0, slices.top),
                         std::max(0, slices.right), std::max(0, slices.bottom));
  // Corners keep their size while edges and centre stretch. With margins of 10 on a 40 by 40
  // picture drawn into 200 by 40, the 10-pixel ends stay and the 20-pixel middle stretches to 180.
  qDrawBorderPixmap(&painter, target, margins, picture);
}

template <typename Button>
void OfferPictureMark<Button>::paintEvent(QPaintEvent* event) {
  if (!drawsPictures()) {
    Button::paintEvent(event);
    return;
  }
  QPainter painter(this);
  // The checked state picks the ticked or unticked set, then enabled, pressed and hover pick the
  // picture within it.
  const OfferPictureSet& set = this->isChecked() ? on_ : off_;
  const QPixmap picture =
      offerStatePixmap(set, this->isEnabled(), this->isDown(), this->underMouse());
  // The picture is centred in the widget. One larger than the widget overhangs both sides and is
  // clipped.
  painter.drawPixmap((this->width() - picture.width()) / 2, (this->height() - picture.height()) / 2,
                     picture);
  // Drawn by hand with a 2-pixel highlight rectangle, because the base paint, and the focus frame
  // it draws, is skipped.
  if (this->hasFocus()) {
    QPen pen(this->palette().color(QPalette::Highlight));
    pen.setWidth(2);
    painter.setPen(pen);
    painter.drawRect(this->rect().adjusted(1, 1, -1, -1));
  }
}

// paintEvent is defined only in this file, so both mark types are instantiated here.
template class OfferPictureMark<QRadioButton>;
template class OfferPictureMark<QCheckBox>;

void OfferNextButton::setLook(const OfferPictureSet& pictures, OfferSlices slices,
                              const OfferButtonFont& font) {
  pictures_ = pictures;
  // Only the normal picture is decoded here; it alone decides drawsPictures.
  normal_ = offerPixmap(pictures.normal);
  slices_ = slices;
  font_ = font;
  // The pixel size is applied only when positive. The colours are read from font_ at paint time.
  if (font.pixelSize > 0) {
    QFont f = this->font();
    f.setPixelSize(font.pixelSize);
    setFont(f);
  }
  update();
}

void OfferNextButton::paintEvent(QPaintEvent* event) {
  if (!drawsPictures()) {
    QPushButton::paintEvent(event);
    return;
  }
  QPainter painter(this);
  const bool enabled = isEnabled();
  drawSlicedPixmap(painter, rect(), offerStatePixmap(pictures_, enabled, isDown(), underMouse()),
                   slices_);
  // The text colour follows the same state order as the pictures: disabled, down, hover, then
  // normal.
  std::uint32_t rgb = font_.normalRgb;
  if (!enabled) {
    rgb = font_.disabledRgb;
  } else if (isDown()) {
    rgb = font_.downRgb;
  } else if (underMouse()) {
    rgb = font_.hoverRgb;
  }
  painter.setPen(QColor::fromRgb(rgb & 0xFFFFFFu));
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter, text());
  if (hasFocus()) {
    QPen pen(palette().color(QPalette::Highlight));
    pen.setWidth(2);
    painter.setPen(pen);
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
  }
}

void OfferPictureLabel::setBackground(const OfferPictureSet& pictures, OfferSlices slices) {
  picture_ = offerPixmap(pictures.normal);
  slices_ = slices;
  update();
}

void OfferPictureLabel::paintEvent(QPaintEvent* event) {
  if (drawsPicture()) {
    QPainter painter(this);
    drawSlicedPixmap(painter, rect(), picture_, slices_);
  }
  // The base paint runs after the picture, so the text and any style-sheet drawing land on top of
  // it.
  QLabel::paintEvent(event);
}

}  // namespace kvr
