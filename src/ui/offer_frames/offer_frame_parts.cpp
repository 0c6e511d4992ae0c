/*
 * Builds two small widgets the offer frames share. The first is the bullet tick pixmap: the
 * document's picture when it decodes, otherwise the skin's SVG rendered at the screen's pixel
 * ratio. The second is a plain-text label styled with an offer font.
 */
#include "ui/offer_frames/offer_frame_parts.h"

#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

#include "ui/artwork/artwork.h"
#include "ui/offer_frames/offer_link_label.h"
#include "ui/offer_frames/offer_picture_widgets.h"

namespace kvr {

QPixmap bulletMarkPixmap(const OfferPictureBytes& bytes, qreal devicePixelRatio) {
  QPixmap fromDocument = offerPixmap(bytes);
  if (!fromDocument.isNull()) return fromDocument;
  initArtwork();
  // The tick is 16 logical pixels on a side. At a ratio of 1.5 the pixmap is 24 device pixels
  // square, and setting the ratio below makes it draw at 16 again.
  const int side = qRound(16 * devicePixelRatio);
  QPixmap tick(side, side);
  tick.fill(Qt::transparent);
  {
    QPainter painter(&tick);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer(QStringLiteral(":/kvr/skin/bullet_tick.svg")).render(&painter);
  }
  tick.setDevicePixelRatio(devicePixelRatio);
  return tick;
}

QLabel* plainOfferLabel(const std::string& text, const OfferFont& font, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(QString::fromStdString(text));
  applyOfferFont(*label, font);
  return label;
}

}  // namespace kvr
