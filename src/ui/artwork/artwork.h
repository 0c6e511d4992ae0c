#pragma once
// The installer's own pictures and its dark skin. Every picture is a vector drawing kept in the
// Qt resource under ":/kvr", so it stays sharp at any screen scale.

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace kvr {

enum class Artwork {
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
  kMinimizeGlyph
};

// Registers the resource of this static library. Safe to call more than once; call it before
// the first picture or style sheet is needed (the other functions call it too).
void initArtwork();

// The picture's resource path, ":/kvr/<name>.svg". The notice dialog's two icons live beside
// them as ":/kvr/warning_mark.svg" and ":/kvr/question_mark.svg" (40 x 40).
QString artworkPath(Artwork art);

// The picture drawn for a logical size at a device pixel ratio: the pixmap holds
// round(width x ratio) x round(height x ratio) device pixels and carries the ratio. Backgrounds
// cover the whole size (cut at the edges when the aspect differs); every other picture keeps its
// aspect and is centred on a transparent ground. An empty size gives a null pixmap.
QPixmap renderArtwork(Artwork art, QSize logicalSize, qreal devicePixelRatio);

// An icon drawn from the vector picture at whatever size and ratio it is asked for.
QIcon artworkIcon(Artwork art);

// The window's dark skin. Widgets pick their look by the dynamic property "kvrRole":
// "primary", "secondary", "link", "titleClose", "titleMinimize" (their glyph is the button's
// icon, artworkIcon(kCloseGlyph / kMinimizeGlyph)), "indicator" (checkable carousel dots), and
// on labels "title" and "caption"; QCheckBox, QRadioButton, QComboBox, QLineEdit, QProgressBar
// and QWidget#page are skinned as they are. Every state has its look, and keyboard focus always
// shows a ring.
QString skinStyleSheet();

}  // namespace kvr
