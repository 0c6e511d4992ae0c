// No caption of the window is cut short by its control, in any of the 34 languages, on any
// page, slide or dialog.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/window_texts.h"
#include "i18n/language.h"
#include "i18n/language_names.h"
#include "support/test_machine.h"
#include "ui/feature_carousel_view.h"
#include "ui/main_window.h"
#include "ui/notice_dialog.h"
#include "ui/screenshot_tour.h"
#include "ui/widget_form.h"

namespace kvr {
namespace {

class Captions : public testing::TestWithParam<LanguageBoxEntry> {};

TEST_P(Captions, FitTheirControls) {
  const std::string name(GetParam().internalName);
  test::TestMachine machine;
  MainWindow window(*machine);
  window.setLanguageBox(kLanguageBox, 0);
  TLanguage language("KVR");
  ASSERT_TRUE(showLanguage(window, language, name));
  window.show();
  std::vector<std::string> clipped;
  const auto look = [&](const std::string& where, const QWidget& widget) {
    for (const std::string& control : clippedCaptions(widget))
      clipped.push_back(where + ": " + control);
    for (const std::string& problem : misplacedOfferControls(widget))
      clipped.push_back(where + ": " + problem);
  };
  for (const std::string& page : tourPages()) {
    showTourPage(window, language, name, page);
    look(page, window);
    if (page == "Download") {
      // The loop starts at 1, so slide 0 is never shown here; each later slide is checked after
      // the Download page itself has been looked at.
      for (int n = 1; n < kCarouselSlideCount; ++n) {
        window.carousel()->showSlide(n);
        look("slide " + std::to_string(n), window);
      }
    }
  }
  // Each button set is checked in its own dialog, since the two sets carry different button
  // captions.
  for (NoticeButtons buttons : {NoticeButtons::kYesNo, NoticeButtons::kOk}) {
    NoticeDialog notice(&window, language, NoticeIcon::kQuestion,
                        toQString(productMessage(language, "M_AreSure", "?")), buttons);
    notice.show();
    look("notice", notice);
  }
  // Comparing against an empty vector makes a failure print every collected entry, each prefixed
  // with the page, slide or dialog where it was found.
  EXPECT_EQ(clipped, std::vector<std::string>{});
}

// One test instance runs per entry of kLanguageBox, named by that entry's internalName.
INSTANTIATE_TEST_SUITE_P(AllLanguages, Captions, testing::ValuesIn(kLanguageBox),
                         [](const testing::TestParamInfo<LanguageBoxEntry>& info) {
                           return std::string(info.param.internalName);
                         });

}  // namespace
}  // namespace kvr
