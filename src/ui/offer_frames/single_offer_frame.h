#pragma once
// The full-window page of one offer: tag, icon, title, subtitle, picture, up to six bullet
// lines, the "Yes"/"No" choice and "Next". "Next" sets the offer's picked and install flags to
// the "Yes" choice; the close button sets picked alone.

#include <array>

#include "ui/offer_frames/offer_page_frame.h"

class QLabel;

namespace kvr {

class SingleOfferFrame : public OfferPageFrame {
 public:
  static constexpr int kMaxBullets = 6;

  SingleOfferFrame(const SingleOfferContent& content, OfferPageCallbacks callbacks,
                   QWidget* parent = nullptr);

  // Pictures that arrived after the page was built.
  void setPictures(const OfferPictureBytes& image, const OfferPictureBytes& icon);

  QLabel* titleLabel() const { return title_; }
  QLabel* subtitleLabel() const { return subtitle_; }
  QLabel* bulletLine(int i) const { return bullets_.at(static_cast<std::size_t>(i)); }
  QLabel* bulletMark(int i) const { return marks_.at(static_cast<std::size_t>(i)); }

 protected:
  void layoutContent() override;

 private:
  SingleOfferContent content_;
  QLabel* icon_;
  QLabel* image_;
  QLabel* title_;
  QLabel* subtitle_;
  std::array<QLabel*, kMaxBullets> bullets_{};
  std::array<QLabel*, kMaxBullets> marks_{};
};

}  // namespace kvr
