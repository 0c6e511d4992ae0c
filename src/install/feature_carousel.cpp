/*
 * Supplies the Download page carousel's slide texts and the order in which the slides follow each
 * other. Each slide's title and description are looked up in the language by key. When the
 * language has no entry, the English text stored beside the key is used. The next-slide rule wraps
 * the index around the ring.
 */
#include "install/feature_carousel.h"

namespace kvr {

namespace {

// One slide's lookup keys, each paired with the English text used when the language has no entry
// for that key.
struct SlideDefault {
  const char* titleKey;
  const char* title;
  const char* descriptionKey;
  const char* description;
};

// Slide 3's description has no-break spaces after "or", "webcam" and "background".
constexpr SlideDefault kSlides[kCarouselSlideCount] = {
    {"M_FuncTitle1", "Fully Featured Screen Recorder", "M_FuncDes1",
     "Capture everything on your PC into HD videos. A smart choice for tutorials, presentations, "
     "games, 4K films, etc."},
    {"M_FuncTitle2", "All-round Screenshot Tool", "M_FuncDes2",
     "Meet all your daily screenshots requirements including capturing scrolling windows, adding "
     "annotations, and sharing."},
    {"M_FuncTitle3", "Powerful Webcam Recording", "M_FuncDes3",
     "Easily remove or\u00A0replace the webcam\u00A0background\u00A0with any preferred picture. "
     "And brightness adjustment can perfectly fit more recording environments."},
    {"M_FuncTitle4", "HD Gaming Recording", "M_FuncDes4",
     "Professional game recording with system booster engine brings you a smoother HD gaming "
     "recording experience than ever."},
    {"M_FuncTitle5", "Easy-to-Use Video Editor", "M_FuncDes5",
     "Quickly edit your videos easily by adding animations/stickers, transitions, effects, "
     "captions/subtitles, filters, and more."},
};

}  // namespace

std::array<CarouselSlideText, kCarouselSlideCount> CarouselSlideTexts(const TLanguage& language) {
  std::array<CarouselSlideText, kCarouselSlideCount> texts;
  // Slide i of the result comes from kSlides[i], so the table's order is the order the carousel
  // shows.
  for (int i = 0; i < kCarouselSlideCount; ++i) {
    texts[i].title = language.GetMessage(kSlides[i].titleKey, kSlides[i].title);
    texts[i].description = language.GetMessage(kSlides[i].descriptionKey, kSlides[i].description);
  }
  return texts;
}

int NextCarouselSlide(int slide) {
  // The upper bound is the count minus one, so with five slides 3 gives 4 but 4 wraps to 0;
  // negatives and values past the end also restart at 0.
  if (slide < 0 || slide >= kCarouselSlideCount - 1) return 0;
  return slide + 1;
}

}  // namespace kvr
