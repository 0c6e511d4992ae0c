#include "ui/offer_frames/offer_frame_parts.h"

#include <algorithm>

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

#include "ui/artwork/artwork.h"
#include "ui/offer_frames/offer_link_label.h"
#include "ui/offer_frames/offer_page_frame.h"

namespace kvr {

QPixmap bulletMarkPixmap(const OfferPictureBytes& bytes, qreal devicePixelRatio) {
  QPixmap fromDocument = offerPixmap(bytes);
  if (!fromDocument.isNull()) return fromDocument;
  initArtwork();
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

int layoutBullets(QLabel* const* lines, QLabel* const* marks, int count, int maxCount,
                  const OfferPos& bulletPos, int markLeft, int spacing, bool wrap) {
  int top = bulletPos.top;
  int bottom = top;
  for (int i = 0; i < maxCount; ++i) {
    QLabel* line = lines[i];
    QLabel* mark = marks[i];
    const bool shown = i < count;
    line->setVisible(shown);
    mark->setVisible(shown);
    if (!shown) continue;
    line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->setWordWrap(false);
    int width = line->sizeHint().width();
    int height = line->sizeHint().height();
    if (wrap && bulletPos.width > 0) {
      line->setWordWrap(true);
      width = bulletPos.width;
      height = line->heightForWidth(width);
    }
    line->setGeometry(bulletPos.left, top, width, height);
    mark->adjustSize();
    const int firstLine = QFontMetrics(line->font()).height();
    mark->move(markLeft, top + (firstLine - mark->height()) / 2);
    bottom = line->geometry().bottom() + 1;
    top = bottom + spacing;
  }
  return bottom;
}

}  // namespace kvr
