#pragma once
// A stand-in for a window's measures: every character 7 px wide, every line 16 px high; wrapped
// text takes as many lines as it needs.

#include "offers/offer_page_layout.h"

namespace kvr::test {

class FixedOfferMeasure : public OfferMeasure {
 public:
  OfferSize text(const std::string& text, const OfferFont&, int maxWidth, bool) const override {
    if (text.empty()) return {};
    const int natural = static_cast<int>(text.size()) * 7;
    if (maxWidth <= 0 || natural <= maxWidth) return {natural, 16};
    return {maxWidth, 16 * ((natural + maxWidth - 1) / maxWidth)};
  }
  int lineHeight(const OfferFont&) const override { return 16; }
  OfferSize choiceMark() const override { return {18, 18}; }
  OfferSize checkMark() const override { return {20, 20}; }
  OfferSize button(const std::string& caption, int) const override {
    return {static_cast<int>(caption.size()) * 7 + 32, 32};
  }
  OfferSize closeButton() const override { return {34, 34}; }
};

}  // namespace kvr::test
