#pragma once
// Small pieces the offer frames share.

#include <QPixmap>

#include "ui/offer_frames/offer_frame_data.h"

class QLabel;
class QWidget;

namespace kvr {

// The tick before a bullet line: the document's picture, else the skin's.
QPixmap bulletMarkPixmap(const OfferPictureBytes& bytes, qreal devicePixelRatio);

// A plain-text label (never rich text: offer texts are shown as they are).
QLabel* plainOfferLabel(const std::string& text, const OfferFont& font, QWidget* parent);

// Lays out bullet lines from top downwards: line i + 1 at line i's bottom + spacing; the tick
// of each line centred on its first text line at markLeft. Only the first count lines and ticks
// are shown. Returns the bottom of the last shown line.
int layoutBullets(QLabel* const* lines, QLabel* const* marks, int count, int maxCount,
                  const OfferPos& bulletPos, int markLeft, int spacing, bool wrap);

}  // namespace kvr
