#pragma once
// What the one-offer and the two-offer pages share: the gradient background, the tag, the
// "Yes"/"No" choice with its lines, "Next" and the close button, and the keys (Enter presses
// an enabled "Next", Escape is the close request). "Next" stays disabled until a choice is
// made, so a page cannot be left by "Next" without one.

#include <QWidget>

#include <vector>

#include "ui/offer_frames/offer_frame_data.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace kvr {

class OfferLinkLabel;

class OfferPageFrame : public QWidget {
 public:
  OfferPageFrame(const OfferPageCommon& common, int offers, OfferPageCallbacks callbacks,
                 QWidget* parent);

  QRadioButton* yesChoice() const { return yes_; }
  QRadioButton* noChoice() const { return no_; }
  OfferLinkLabel* yesLine() const { return yesLine_; }
  OfferLinkLabel* noLine() const { return noLine_; }
  QPushButton* nextButton() const { return next_; }
  QPushButton* closeButton() const { return close_; }
  QLabel* tagLabel() const { return tag_; }

  bool yesChosen() const;
  bool noChosen() const;
  OfferFlags flags(int offer) const { return flags_.at(static_cast<std::size_t>(offer)); }

  void chooseYes();
  void chooseNo();
  void pressNext();
  void pressClose();

 protected:
  // The choice was cleared (two-offer page: neither product is ticked any more).
  void clearChoice();
  // Hooks of the two-offer page.
  virtual void afterYes() {}
  // Whether offer i is picked when "Yes" stands as given.
  virtual bool offerChosen(int offer, bool yes) const {
    (void)offer;
    return yes;
  }

  // Places the choice lines and Next from the positions (call after the content is laid out).
  void layoutChoice();
  void openLink(const OfferLinkedText& text, int item) const;
  const OfferPageCommon& common() const { return common_; }
  const OfferPageCallbacks& callbacks() const { return callbacks_; }

  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void setFlags(int offer, OfferFlags flags);
  void showChoice(bool yes);

  OfferPageCommon common_;
  OfferPageCallbacks callbacks_;
  std::vector<OfferFlags> flags_;
  QLabel* tag_;
  QRadioButton* yes_;
  QRadioButton* no_;
  OfferLinkLabel* yesLine_;
  OfferLinkLabel* noLine_;
  QPushButton* next_;
  QPushButton* close_;
};

// A picture from its encoded bytes; null when there are none or they do not decode.
QPixmap offerPixmap(const OfferPictureBytes& bytes);

// A left press on a frame's background or a passive control (whose presses reach the frame)
// moves the borderless window.
void dragWindowFrom(QWidget& frame, QMouseEvent& event);

}  // namespace kvr
