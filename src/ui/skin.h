// The window's look as the views use it: the dark style sheet and the pictures of
// ui/artwork/artwork.h under shorter names.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

#include "ui/artwork/artwork.h"

namespace kvr {

using Art = Artwork;

// Registers the pictures; once, before the first window.
void initSkin();
QString windowStyleSheet();
QPixmap artPixmap(Art art, QSize logicalSize, qreal devicePixelRatio);
QIcon artIcon(Art art);

}  // namespace kvr
