// The window's look as the views use it: the dark style sheet, the pictures of
// ui/artwork/artwork.h under shorter names, and the design's places and colours in Qt's terms.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

#include <string_view>

#include "app/window_design.h"
#include "ui/artwork/artwork.h"

namespace kvr {

using Art = Artwork;

// Registers the pictures; once, before the first window.
void initSkin();
QString windowStyleSheet();
QPixmap artPixmap(Art art, QSize logicalSize, qreal devicePixelRatio);
QIcon artIcon(Art art);

inline QRect toRect(design::Box box) {
  return {box.x, box.y, box.width, box.height};
}
// "#rrggbb", for style sheets and rich text.
inline QString cssColour(design::Colour colour) {
  return QStringLiteral("#%1").arg(colour, 6, 16, QLatin1Char('0'));
}
inline QColor toColor(design::Colour colour) {
  return QColor::fromRgb(static_cast<QRgb>(colour));
}
inline QString toQName(std::string_view name) {
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace kvr
