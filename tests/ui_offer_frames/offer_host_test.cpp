// The offer frames in the installer window: the welcome panel on the Main page, recorded as shown,
// and offer pages answered by mouse, keyboard or a screen reader, each answer posting the page's
// statistic; a page without texts is passed over unseen.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QRadioButton>
#include <QTest>

#include "app/offer_seams.h"
#include "net/download/downloader.h"
#include "offers/packed_document.h"
#include "offers/shown_versions.h"
#include "support/temp_dir.h"
#include "ui/offer_frames/offer_page_frame.h"
#include "ui/offer_host.h"
#include "ui/window_fixture.h"

namespace kvr {
namespace {

using nlohmann::json;

// Every picture is the same small PNG; later fetches arrive through the loop.
class SamePictures : public OfferPictureSource {
 public:
  // The loop is held by reference and must outlive this source.
  explicit SamePictures(EventLoop& loop) : loop_(loop) {}
  // The address and the error text are ignored; every fetch returns the same PNG.
  std::optional<OfferPicture> fetchNow(const std::string&, std::string&) override {
    return OfferPicture{png()};
  }
  void fetchLater(const std::string&,
                  std::function<void(std::optional<OfferPicture>)> done) override {
    // Late fetches complete only when the loop processes its pending work, never inside the call.
    loop_.post([done] { done(OfferPicture{png()}); });
  }
  static std::string png() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
  }

 private:
  EventLoop& loop_;
};

// Each pair becomes one item object; image and icon codes carry a "url" key and the rest carry
// "text", so {"title", "P"} gives {"field_code":"title","text":"P"}.
json items(std::initializer_list<std::pair<const char*, const char*>> texts) {
  json array = json::array();
  for (const auto& [code, text] : texts) {
    const std::string c = code;
    array.push_back({{"field_code", c}, {c == "image" || c == "icon" ? "url" : "text", text}});
  }
  return array;
}

std::string style() {
  return encodePackedDocument(
      {{"key_word", "display_settings"},
       {"installer_height", 560},
       {"installer_width", 800},
       {"font_setting",
        {{"yes_btn",
          {{"size", -14},
           {"nor_color", 0xFFFFFF},
           {"hover_color", 0xFFFFFF},
           {"down_color", 0xFFFFFF},
           {"dis_color", 0xC0C0C0}}}}},
       {"pic_setting", json::object()},
       {"welcome_setting",
        {{"color_bg", 0x21201B}, {"show_height", 64}, {"left_offset", 40}, {"space_line", 6}}},
       {"combination_setting",
        {{"color_bg_top", 0xFFFFFF}, {"color_bg_btm", 0xF0F0F0}, {"bullet_spaceline", 4}}},
       {"single_setting",
        {{"color_bg_top", 0xFFFFFF},
         {"color_bg_btm", 0xF0F0F0},
         {"bullet_spaceline", 8},
         {"check_yes", {{"top_offset", 400}, {"left_offset", 40}, {"width", 700}}},
         {"check_no", {{"top_offset", 8}, {"left_offset", 40}, {"width", 700}}},
         {"btn_pos", {{"top_offset", 476}, {"height", 40}, {"minwidth", 160}}}}}});
}

// welcomeLanguage: the only language of the welcome offer's words.
std::string configuration(const std::string& welcomeLanguage = "English") {
  // Words are given only under welcomeLanguage, so any other language finds none for this offer.
  const std::string welcome = encodePackedDocument(
      {{"key_word", "W"},
       {"location_welcome",
        {{welcomeLanguage,
          items({{"label_kelvra", "Recommended"}, {"checkbox", "Also install W"}})}}}});
  const std::string page =
      encodePackedDocument({{"key_word", "P"},
                            {"location_after_welcome",
                             {{"English", items({{"label_kelvra", "Recommended"},
                                                 {"title", "P"},
                                                 {"image", "http://pictures.example/p.png"},
                                                 {"icon", "http://pictures.example/p-icon.png"},
                                                 {"checkbox_yes", "Yes, install P"},
                                                 {"checkbox_no", "No, thanks"},
                                                 {"btn_yes", "Install"},
                                                 {"btn_no", "Skip"}})}}}});
  // W is the welcome offer; P and T come after it. T has no Shw_content, so it is the textless
  // page that gets passed over. The Version values are what the shown-version checks expect: 3 for
  // W and 5 for P.
  return "[Order]\nW_order=W\nAw_order=P;T\nShw_next=1\nShw_next_deep=3\nShw_Style=" + style() +
         "\n[W]\nVersion=3\nCheckYesW=1\nInst_section=w\nShw_content=" + welcome +
         "\n[P]\nVersion=5\nShw_type=1\nInst_section=p\nShw_content=" + page +
         "\n[T]\nVersion=7\nShw_type=0\nInst_section=t\n";
}

enum class Means { kMouse, kKeyboard, kScreenReader };

// As in take, the ASSERT returns only from act; the interface from queryAccessibleInterface is
// used directly.
void act(QAbstractButton* button, Means means) {
  switch (means) {
    case Means::kMouse:
      QTest::mouseClick(button, Qt::LeftButton);
      break;
    case Means::kKeyboard:
      button->setFocus();
      QTest::keyClick(button, Qt::Key_Space);
      break;
    case Means::kScreenReader: {
      QAccessibleActionInterface* actions =
          QAccessible::queryAccessibleInterface(button)->actionInterface();
      ASSERT_NE(actions, nullptr);
      actions->doAction(actions->actionNames().contains(QAccessibleActionInterface::toggleAction())
                            ? QAccessibleActionInterface::toggleAction()
                            : QAccessibleActionInterface::pressAction());
      break;
    }
  }
}

class OfferHostTest : public test::WindowTest, public testing::WithParamInterface<Means> {
 protected:
  // The window over a controller that has read the configuration above.
  void startWithOffers(bool offersInTime = true, const std::string& language = "English") {
    // start() runs first, then documents, catalog and controller are built in dependency order,
    // the catalog reading the documents.
    start();
    offers = std::make_unique<OfferRun>();
    offers->documents = std::make_unique<TInstallJSONHelper>(&pictures);
    offers->catalog = std::make_unique<DocumentOfferCatalog>(
        *offers->documents, DetectionContext{*m(), nullptr, {}, {}});
    ProductRecommendServices services;
    services.machine = &*m();
    services.loop = &loop;
    services.catalog = offers->catalog.get();
    // No downloader is produced; makeDownloader returns an empty pointer.
    services.makeDownloader = [] { return std::unique_ptr<TDownloader>(); };
    // Every finished statistic post is collected here, so tests can count and read the queries.
    services.onPostDone = [this](const OfferPostDone& done) { posts.push_back(done); };
    offers->controller = std::make_unique<TProductRecommend>(services, "KVR", language, "4.0.0.1");
    test::writeFileBytes(files / "installer.upt", configuration(language));
    // With offersInTime false, the configuration stays unloaded and the test loads it itself to
    // mimic late arrival.
    if (offersInTime) {
      ASSERT_TRUE(offers->controller->LoadConfig(files / "installer.upt"));
    }

    // The host needs the loaded controller and is wired to the flow before create(), so that
    // showing the Main page calls showWelcome.
    host.emplace(*window, *m(), loop, offers);
    host->connect(flow());
    window->welcomeShown = [this] { host->showWelcome(); };
    create();
  }
  // The seams the flow asks, before start() hands them over.
  void SetUp() override {
    // The seams call c() only when the flow asks, after startWithOffers has built the controller;
    // SetUp runs earlier, when there is none yet.
    flowSeams.hasWelcomeOffers = [this] { return c().HasWelcomeOffers(); };
    flowSeams.hasOfferPages = [this] { return c().HasOfferPages(); };
    flowSeams.postWelcomeStat = [this](bool t) { c().PostWelcomeStat(t); };
    flowSeams.postInstallingStat = [this](bool t) { c().PostInstallingStat(t); };
    // Returning false when no page remains tells the flow to move on.
    flowSeams.showNextOfferPage = [this] {
      const OfferPage* page = c().NextOfferPage();
      if (page) host->showPage(*page);
      return page != nullptr;
    };
  }
  TProductRecommend& c() { return *offers->controller; }
  // Reads the version recorded as shown for a section; an empty result means never shown.
  std::string shown(const char* section) { return ShownVersions(*m(), "KVR").read(section); }

  test::TempDir files;
  // pictures refers to the base class's loop, which is constructed before any member.
  SamePictures pictures{loop};
  std::unique_ptr<OfferRun> offers;
  std::optional<OfferHost> host;
  std::vector<OfferPostDone> posts;
};

TEST_F(OfferHostTest, TheWelcomePanelIsShownTickedAsAskedAndRecorded) {
  startWithOffers();
  EXPECT_EQ(page(), "PageTab_Main");
  ASSERT_NE(host->welcomeFrame(), nullptr);
  EXPECT_TRUE(host->welcomeFrame()->isVisible());
  EXPECT_TRUE(host->welcomeFrame()->checkBox(0)->isChecked());
  EXPECT_TRUE(c().WelcomeOffers()[0]->install);
  // The welcome offer's version is recorded as soon as its panel shows, while P's waits until its
  // page is on screen.
  EXPECT_EQ(shown("W"), "3");
  EXPECT_EQ(shown("P"), "") << "a page is recorded only once it is on show";
}

TEST_F(OfferHostTest, OffersArrivingLateStillShowTheirPanelOnTheMainPage) {
  startWithOffers(/*offersInTime=*/false);
  ASSERT_EQ(page(), "PageTab_Main");
  EXPECT_EQ(host->welcomeFrame(), nullptr);
  // The test loads the configuration itself and then tells the host; the panel appears and W's
  // version is recorded at that point.
  ASSERT_TRUE(c().LoadConfig(files / "installer.upt"));  // as the late archive does
  host->lateOffersArrived();
  ASSERT_NE(host->welcomeFrame(), nullptr);
  EXPECT_TRUE(host->welcomeFrame()->isVisible());
  EXPECT_TRUE(window->welcomePanel()->isVisible());
  EXPECT_EQ(shown("W"), "3");
}

TEST_F(OfferHostTest, ALanguageWithoutWordsForTheWelcomeOfferShowsNoneOfAnother) {
  startWithOffers(true, "German");
  ASSERT_NE(host->welcomeFrame(), nullptr);
  ASSERT_TRUE(host->welcomeFrame()->checkBox(0)->isChecked());
  auto changeTo = [this](const std::string& language) {
    c().SetLanguage(language);
    host->languageChanged();
  };
  // French has neither its own words nor English ones, so the panel hides and its tick is cleared.
  changeTo("French");  // neither French nor English words
  EXPECT_FALSE(host->welcomeFrame()->isVisible());
  EXPECT_FALSE(c().WelcomeOffers()[0]->install) << "nothing stays ticked out of sight";
  changeTo("German");
  EXPECT_TRUE(host->welcomeFrame()->isVisible());
  EXPECT_EQ(toStdString(host->welcomeFrame()->checkBox(0)->accessibleName()), "Also install W");
}

TEST_P(OfferHostTest, AnOfferPageAnsweredAnyWayPostsItsStatistic) {
  startWithOffers();
  // Each means must untick the welcome box, which starts ticked.
  act(host->welcomeFrame()->checkBox(0), GetParam());
  EXPECT_FALSE(c().WelcomeOffers()[0]->install) << "unticked by every means";
  button("lbl_AgreenInstall")->click();
  ASSERT_EQ(page(), "PageTab_Recom");
  OfferPageFrame* frame = host->pageFrame();
  ASSERT_NE(frame, nullptr);
  // Reaching the page records P's version 5, and Next waits for a pick.
  EXPECT_EQ(shown("P"), "5");
  EXPECT_FALSE(frame->nextButton()->isEnabled());

  act(frame->noChoice(), GetParam());
  ASSERT_TRUE(frame->noChosen());
  ASSERT_TRUE(frame->nextButton()->isEnabled());
  EXPECT_EQ(frame->nextButton()->text(), QStringLiteral("Skip"));
  // "No": the next page has no texts and is passed over, so the download starts (a screen
  // reader's press clicks a moment later).
  act(frame->nextButton(), GetParam() == Means::kScreenReader ? GetParam() : Means::kMouse);
  // Waits up to ten seconds, because the textless page T is skipped and the download page follows.
  ASSERT_TRUE(runUntil([this] { return page() == "PageTab_Download"; }, std::chrono::seconds(10)));
  // Flushes posted work so both statistic posts have finished.
  loop.processPending();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_TRUE(posts[0].welcome);
  EXPECT_EQ(posts[0].query, "app=ins_w_kvr4&lan=en&W_show=1");
  EXPECT_FALSE(posts[1].welcome);
  EXPECT_EQ(posts[1].query, "app=ins_aw_kvr4&lan=en&P_show=1");
  // T was never on screen, so no version is recorded for it.
  EXPECT_EQ(shown("T"), "") << "never on screen, so still to be offered";
  // Nothing is accepted: the welcome offer was unticked and P was declined.
  EXPECT_EQ(c().AcceptedSections(), "");
}

INSTANTIATE_TEST_SUITE_P(Means, OfferHostTest,
                         testing::Values(Means::kMouse, Means::kKeyboard, Means::kScreenReader),
                         [](const testing::TestParamInfo<Means>& info) {
                           // Names each run after its means, for readable test names.
                           switch (info.param) {
                             case Means::kMouse:
                               return std::string("Mouse");
                             case Means::kKeyboard:
                               return std::string("Keyboard");
                             case Means::kScreenReader:
                               return std::string("ScreenReader");
                           }
                           return std::string();
                         });

}  // namespace
}  // namespace kvr
