// The feature carousel of the Download page: five slides, each a title and a description from
// the current language, shown one after the other in a ring while the setup downloads and runs.
// The animation itself belongs to the view; the texts and the order live here.
#pragma once

#include <array>
#include <string>

#include "i18n/language.h"

namespace kvr {

inline constexpr int kCarouselSlideCount = 5;

struct CarouselSlideText {
  std::string title;
  std::string description;
};

// The slides' texts: "M_FuncTitle1".."M_FuncTitle5" and "M_FuncDes1".."M_FuncDes5", with the
// English defaults when a key is missing.
std::array<CarouselSlideText, kCarouselSlideCount> CarouselSlideTexts(const TLanguage& language);

// The slide that follows when slide n has ended: n + 1, and slide 0 after the last one. Slide
// numbers out of range start the ring again at 0.
int NextCarouselSlide(int slide);

}  // namespace kvr
