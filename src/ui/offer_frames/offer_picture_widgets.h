#pragma once
// Controls that draw the offer style's pictures: the choices' and check boxes' marks, "Next"
// with its stretchable state pictures and state colours, the tag and the two-offer panels'
// backgrounds. Where the style gives no picture they draw as the skin does.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "offers/offer_page_content.h"

namespace kvr {

// A picture from its encoded bytes; null when there are none or they do not decode.
QPixmap offerPixmap(const OfferPictureBytes& bytes);

// The picture of a set for a control's state: hover, down or disabled when the set has it,
// else normal.
QPixmap offerStatePixmap(const OfferPictureSet& set, bool enabled, bool down, bool hover);

// A check mark (radio or check box) drawn from the style's ticked and unticked pictures.
template <typename Button>
class OfferPictureMark : public Button {
 public:
  explicit OfferPictureMark(QWidget* parent = nullptr) : Button(parent) {}
  void setPictures(const OfferPictureSet& on, const OfferPictureSet& off) {
    on_ = on;
    off_ = off;
    onNormal_ = offerPixmap(on.normal);
    offNormal_ = offerPixmap(off.normal);
    this->updateGeometry();
    this->update();
  }
  bool drawsPictures() const { return !onNormal_.isNull() && !offNormal_.isNull(); }
  QSize sizeHint() const override {
    return drawsPictures() ? onNormal_.size().expandedTo(offNormal_.size()) : Button::sizeHint();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override {
    return drawsPictures() ? this->rect().contains(pos) : Button::hitButton(pos);
  }

 private:
  OfferPictureSet on_, off_;
  QPixmap onNormal_, offNormal_;
};

using OfferChoiceMark = OfferPictureMark<QRadioButton>;
using OfferCheckMark = OfferPictureMark<QCheckBox>;

// "Next": the style's stretchable pictures (normal, hover, down, disabled) with its slicing
// margins and a text colour for each state; the skin's button when there are none.
class OfferNextButton : public QPushButton {
 public:
  explicit OfferNextButton(QWidget* parent = nullptr) : QPushButton(parent) {}
  void setLook(const OfferPictureSet& pictures, OfferSlices slices, const OfferButtonFont& font);
  bool drawsPictures() const { return !normal_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  OfferPictureSet pictures_;
  QPixmap normal_;
  OfferSlices slices_;
  OfferButtonFont font_;
};

// A label on a stretchable picture (the tag), or a plain panel background when text is empty.
class OfferPictureLabel : public QLabel {
 public:
  explicit OfferPictureLabel(QWidget* parent = nullptr) : QLabel(parent) {}
  // Without a picture the label keeps whatever its style sheet draws.
  void setBackground(const OfferPictureSet& pictures, OfferSlices slices);
  bool drawsPicture() const { return !picture_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
  OfferSlices slices_;
};

// Draws picture stretched over target, its slicing margins kept at their size.
void drawSlicedPixmap(QPainter& painter, const QRect& target, const QPixmap& picture,
                      OfferSlices slices);

}  // namespace kvr
