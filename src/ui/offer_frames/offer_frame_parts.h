#pragma once
// Small pieces the offer frames share.

#include <QPixmap>

#include "offers/offer_page_content.h"

class QLabel;
class QWidget;

namespace kvr {

// The tick before a bullet line: the document's picture, else the skin's.
QPixmap bulletMarkPixmap(const OfferPictureBytes& bytes, qreal devicePixelRatio);

// A plain-text label (never rich text: offer texts are shown as they are).
QLabel* plainOfferLabel(const std::string& text, const OfferFont& font, QWidget* parent);

}  // namespace kvr
