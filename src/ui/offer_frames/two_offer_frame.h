#pragma once
// The full-window page of two offers side by side, each in its own panel with a check box
// (both ticked at first), and one shared "Yes"/"No" choice. "Yes" with neither product ticked
// ticks both; clearing both boxes withdraws the choice. "Next" picks and installs each offer
// whose box is ticked when "Yes" stands.

#include <array>

#include "ui/offer_frames/offer_page_frame.h"

class QCheckBox;
class QLabel;

namespace kvr {

class TwoOfferFrame : public OfferPageFrame {
 public:
  static constexpr int kMaxBullets = 6;
  enum Side { kLeft = 0, kRight = 1 };

  TwoOfferFrame(const TwoOfferContent& content, OfferPageCallbacks callbacks,
                QWidget* parent = nullptr);

  void setPictures(Side side, const OfferPictureBytes& image, const OfferPictureBytes& icon);

  QCheckBox* productBox(Side side) const { return parts(side).box; }
  QLabel* titleLabel(Side side) const { return parts(side).title; }
  OfferLinkLabel* legalLine(Side side) const { return parts(side).legal; }
  QLabel* bulletLine(Side side, int i) const {
    return parts(side).bullets.at(static_cast<std::size_t>(i));
  }
  QWidget* panel(Side side) const { return parts(side).panel; }
  void focusFirstControl() override;

 protected:
  void afterYes() override;
  bool offerChosen(int offer, bool yes) const override;

 private:
  struct Parts {
    OfferPictureLabel* panel = nullptr;
    QLabel* image = nullptr;
    QLabel* icon = nullptr;
    QLabel* title = nullptr;
    OfferCheckMark* box = nullptr;
    OfferLinkLabel* legal = nullptr;
    std::array<QLabel*, kMaxBullets> bullets{};
    std::array<QLabel*, kMaxBullets> marks{};
  };
  const Parts& parts(Side side) const { return side == kLeft ? left_ : right_; }
  void build(Parts& parts, const OfferSide& offer);
  void layoutContent() override;
  void layoutSide(Parts& parts, const OfferPanelLayout& layout);
  void productToggled();

  TwoOfferContent content_;
  Parts left_;
  Parts right_;
};

}  // namespace kvr
