#pragma once
// The offer layout's measures in Qt: texts as the frames' labels show them, the skin's marks and
// buttons. Measured on hidden stand-ins inside the frame, so that the frame's style applies.

#include "offers/offer_page_layout.h"

class QWidget;

namespace kvr {

class QtOfferMeasure final : public OfferMeasure {
 public:
  explicit QtOfferMeasure(QWidget& frame) : frame_(frame) {}

  OfferSize text(const std::string& text, const OfferFont& font, int maxWidth,
                 bool linked) const override;
  int lineHeight(const OfferFont& font) const override;
  OfferSize choiceMark() const override;
  OfferSize checkMark() const override;
  OfferSize button(const std::string& caption, int pixelSize) const override;
  OfferSize closeButton() const override;

 private:
  QWidget& frame_;
};

// The close button's side on the offer pages.
inline constexpr int kOfferCloseSize = 34;

}  // namespace kvr
