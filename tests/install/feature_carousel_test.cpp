/*
 * Checks the five carousel slide texts. TLanguage("KVR") supplies built-in English titles and
 * descriptions, including their no-break spaces. Keys loaded into the KVR_M section replace only
 * the matching slide field. NextCarouselSlide is expected to step through indices 0 to 4 and wrap
 * around, and out-of-range inputs such as -1 or 9 go back to 0.
 */
#include "install/feature_carousel.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

TEST(FeatureCarousel, EnglishDefaultsWithTheirNoBreakSpaces) {
  const auto texts = CarouselSlideTexts(TLanguage("KVR"));
  EXPECT_EQ(texts[0].title, "Fully Featured Screen Recorder");
  EXPECT_EQ(texts[4].title, "Easy-to-Use Video Editor");
  EXPECT_EQ(texts[2].description,
            "Easily remove or\u00A0replace the webcam\u00A0background\u00A0with any preferred "
            "picture. And brightness adjustment can perfectly fit more recording environments.");
}

TEST(FeatureCarousel, TranslatedKeysReplaceTheirDefaultsOnly) {
  TLanguage language("KVR");
  // The key numbers count from one: M_FuncTitle2 lands in texts[1] and M_FuncDes5 in texts[4].
  language.LoadFromStream("[KVR_M]\nM_FuncTitle2=Bildschirmfoto\nM_FuncDes5=Schnitt\n");
  const auto texts = CarouselSlideTexts(language);
  EXPECT_EQ(texts[1].title, "Bildschirmfoto");
  EXPECT_EQ(texts[4].description, "Schnitt");
  EXPECT_EQ(texts[1].description,
            "Meet all your daily screenshots requirements including capturing scrolling windows, "
            "adding annotations, and sharing.");
}

TEST(FeatureCarousel, SlidesFollowInARing) {
  EXPECT_EQ(NextCarouselSlide(0), 1);
  EXPECT_EQ(NextCarouselSlide(3), 4);
  EXPECT_EQ(NextCarouselSlide(4), 0);
  EXPECT_EQ(NextCarouselSlide(-1), 0);
  EXPECT_EQ(NextCarouselSlide(9), 0);
}

}  // namespace
}  // namespace kvr
