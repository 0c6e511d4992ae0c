#include "ui/skin.h"

#ifdef KVR_HAVE_ARTWORK
#include "ui/artwork/artwork.h"
#endif

namespace kvr {

namespace {

// Used when the artwork library is not part of the build.
constexpr const char* kPlainSkin = R"(
QWidget#page { background-color: #242424; }
QLabel { color: #b2b2b2; background: transparent; }
QLabel[kvrRole="title"] { color: #ffffff; font-size: 24px; }
QPushButton { color: #ffffff; background-color: #3d7eff; border: 2px solid transparent;
              border-radius: 6px; padding: 6px 18px; }
QPushButton:focus { border-color: #d6e4ff; }
QPushButton:disabled { color: #7b7e88; background-color: #34363e; }
QPushButton[kvrRole="secondary"] { background-color: transparent; border-color: #4a4c55; }
QPushButton[kvrRole="link"] { color: #8a8a8a; background: transparent; padding: 2px; }
QPushButton[kvrRole="link"]:hover { color: #d3d3d3; }
QPushButton[kvrRole="titleClose"], QPushButton[kvrRole="titleMinimize"] {
  color: #b2b2b2; background: transparent; padding: 0; border-radius: 0; }
QPushButton[kvrRole="indicator"] { background-color: #5a5a5a; border-radius: 5px; padding: 0; }
QPushButton[kvrRole="indicator"]:checked { background-color: #3d7eff; }
QCheckBox, QComboBox, QLineEdit { color: #d0d0d0; }
QLineEdit, QComboBox { background-color: #303030; border: 1px solid #4a4c55; padding: 4px; }
)";

#ifdef KVR_HAVE_ARTWORK
Artwork toArtwork(Art art) {
  switch (art) {
    case Art::kLogo:
      return Artwork::kLogo;
    case Art::kWindowIcon:
      return Artwork::kWindowIcon;
    case Art::kMainBackground:
      return Artwork::kMainBackground;
    case Art::kDownloadBackground:
      return Artwork::kDownloadBackground;
    case Art::kFinishedBackground:
      return Artwork::kFinishedBackground;
    case Art::kSuccessMark:
      return Artwork::kSuccessMark;
    case Art::kErrorMark:
      return Artwork::kErrorMark;
    case Art::kSlide1:
      return Artwork::kSlide1;
    case Art::kSlide2:
      return Artwork::kSlide2;
    case Art::kSlide3:
      return Artwork::kSlide3;
    case Art::kSlide4:
      return Artwork::kSlide4;
    case Art::kSlide5:
      return Artwork::kSlide5;
    case Art::kLoadingSpinner:
      return Artwork::kLoadingSpinner;
    case Art::kCloseGlyph:
      return Artwork::kCloseGlyph;
    case Art::kMinimizeGlyph:
      return Artwork::kMinimizeGlyph;
  }
  return Artwork::kLogo;
}
#endif

}  // namespace

void initSkin() {
#ifdef KVR_HAVE_ARTWORK
  static const bool once = [] {
    initArtwork();
    return true;
  }();
  (void)once;
#endif
}

QString windowStyleSheet() {
#ifdef KVR_HAVE_ARTWORK
  return skinStyleSheet();
#else
  return QString::fromUtf8(kPlainSkin);
#endif
}

QPixmap artPixmap(Art art, QSize logicalSize, qreal devicePixelRatio) {
#ifdef KVR_HAVE_ARTWORK
  return renderArtwork(toArtwork(art), logicalSize, devicePixelRatio);
#else
  (void)art;
  (void)logicalSize;
  (void)devicePixelRatio;
  return {};
#endif
}

QIcon artIcon(Art art) {
#ifdef KVR_HAVE_ARTWORK
  return artworkIcon(toArtwork(art));
#else
  (void)art;
  return {};
#endif
}

}  // namespace kvr
