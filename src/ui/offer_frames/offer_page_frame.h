#pragma once
// What the one-offer and the two-offer pages share: the gradient background, the tag, the
// "Yes"/"No" choice with its lines, "Next" and the close button, and the keys (Enter presses
// an enabled "Next", Escape is the close request). "Next" stays disabled until a choice is
// made, so a page cannot be left by "Next" without one.

#include <QWidget>

#include <vector>

#include "offers/offer_page_content.h"
#include "offers/offer_page_layout.h"
#include "ui/offer_frames/offer_picture_widgets.h"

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
  // The controls the layout moved back into the page, by name (empty when the style fits).
  const std::vector<std::string>& clampedControls() const { return clamped_; }
  // Puts the focus on the page's first control (the first Tab stop).
  virtual void focusFirstControl();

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

  // Lays the page out anew for its size (also after pictures arrived).
  virtual void layoutContent() = 0;
  // Places the tag, the choice lines, Next and the close button as the layout says.
  void applyCommonLayout(const OfferRect& tag, const OfferChoiceLayout& choice,
                         std::vector<std::string> clamped);
  OfferSize pageSize() const { return {width(), height()}; }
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
  // A choice's mark was toggled by a click, a key or an accessibility action.
  void choiceToggled(bool yesMark, bool on);

  OfferPageCommon common_;
  OfferPageCallbacks callbacks_;
  std::vector<OfferFlags> flags_;
  OfferPictureLabel* tag_;
  OfferChoiceMark* yes_;
  OfferChoiceMark* no_;
  OfferLinkLabel* yesLine_;
  OfferLinkLabel* noLine_;
  OfferNextButton* next_;
  QPushButton* close_;
  bool settingChoice_ = false;
  std::vector<std::string> clamped_;
};

// Sets a label's text geometry from the layout: wrapped within the rectangle's width.
void placeText(QLabel& label, const OfferRect& rect);
void place(QWidget& widget, const OfferRect& rect);

// A left press on a frame's background or a passive control (whose presses reach the frame)
// moves the borderless window.
void dragWindowFrom(QWidget& frame, QMouseEvent& event);

}  // namespace kvr
