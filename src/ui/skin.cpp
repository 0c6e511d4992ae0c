/*
 * Thin wrappers that hand the skin calls to the artwork functions; initSkin runs initArtwork only
 * on its first call.
 */
#include "ui/skin.h"

namespace kvr {

void initSkin() {
  static const bool once = [] {
    initArtwork();
    return true;
  }();
  (void)once;
}

QString windowStyleSheet() {
  return skinStyleSheet();
}

QPixmap artPixmap(Art art, QSize logicalSize, qreal devicePixelRatio) {
  return renderArtwork(art, logicalSize, devicePixelRatio);
}

QIcon artIcon(Art art) {
  return artworkIcon(art);
}

}  // namespace kvr
