// The window's look: the dark style sheet and the pictures. Without the artwork library in the
// build the windows use a plain dark style sheet and draw no pictures.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace kvr {

enum class Art {
  kLogo,
  kWindowIcon,
  kMainBackground,
  kDownloadBackground,
  kFinishedBackground,
  kSuccessMark,
  kErrorMark,
  kSlide1,
  kSlide2,
  kSlide3,
  kSlide4,
  kSlide5,
  kLoadingSpinner,
  kCloseGlyph,
  kMinimizeGlyph,
};

// Registers the pictures; once, before the first window.
void initSkin();
QString windowStyleSheet();
// A null pixmap when there is no artwork.
QPixmap artPixmap(Art art, QSize logicalSize, qreal devicePixelRatio);
QIcon artIcon(Art art);

}  // namespace kvr
