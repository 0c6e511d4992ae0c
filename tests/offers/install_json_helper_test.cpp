#include "offers/install_json_helper.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "offers/packed_document.h"

namespace kvr {
namespace {

using nlohmann::json;

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";

json item(const std::string& code, const std::string& text) {
  return {{"field_code", code}, {"text", text}};
}
json urlItem(const std::string& code, const std::string& url) {
  return {{"field_code", code}, {"url", url}};
}

// Pictures by URL; background fetches wait in a queue until the test delivers them, as the
// main loop would.
class FakePictures : public OfferPictureSource {
 public:
  std::optional<OfferPicture> fetchNow(const std::string& url, std::string& error) override {
    fetched.push_back(url);
    auto it = pictures.find(url);
    if (it == pictures.end()) {
      error = "404";
      return std::nullopt;
    }
    return OfferPicture{it->second};
  }
  void fetchLater(const std::string& url,
                  std::function<void(std::optional<OfferPicture>)> done) override {
    fetched.push_back(url);
    auto it = pictures.find(url);
    std::optional<OfferPicture> picture;
    if (it != pictures.end()) picture = OfferPicture{it->second};
    queued.push_back([done, picture] { done(picture); });
  }
  void deliverAll() {
    while (!queued.empty()) {
      auto task = std::move(queued.front());
      queued.pop_front();
      task();
    }
  }

  std::map<std::string, std::string> pictures;
  std::vector<std::string> fetched;
  std::deque<std::function<void()>> queued;
};

// Content document of offer "OfferA": English complete, German partial, French picture entry
// with its own pictures.
json offerA() {
  json english = json::array({
      item("label", "Sponsored"),
      item("checkbox", "Install <a href=https://a.example/eula>A</a>"),
      item("legal", "<a href=https://a.example/eula>EULA</a> <a href=https://a.example/p>P</a>"),
      item("legal_ex", "Both EULAs"),
      item("checkbox_no", "No thanks"),
  });
  json german = json::array({item("checkbox", "Installiere A"), item("field_without_text", "")});
  json comboEnglish = json::array({
      item("title", "Offer A"),
      urlItem("image", "http://img/a.png"),
      urlItem("icon", "http://img/a-icon.png"),
      item("bullet3", "third given first"),
      item("bullet1", "first given second"),
      item("bullet2", ""),
      item("bullet7", "not a bullet"),
      item("btn_yes", "Next"),
  });
  json comboGerman = json::array({item("title", "Angebot A"), item("bullet1", "")});
  json comboFrench = json::array({
      urlItem("image", "http://img/a-fr.png"),
      urlItem("icon", "http://img/a-icon.png"),
  });
  return {
      {"key_word", "OfferA"},
      {"location_welcome", {{"English", english}, {"German", german}, {"Spanish", "not an array"}}},
      {"location_combination",
       {{"English", comboEnglish}, {"German", comboGerman}, {"French", comboFrench}}},
  };
}

struct HelperFixture : ::testing::Test {
  HelperFixture() {
    pictures.pictures = {{"http://img/a.png", kPng + "A"},
                         {"http://img/a-icon.png", kPng + "icon"},
                         {"http://img/a-fr.png", kPng + "fr"}};
  }
  FakePictures pictures;
  TInstallJSONHelper helper{&pictures};
};

TEST_F(HelperFixture, WelcomeLookupFallsBackToEnglish) {
  ASSERT_TRUE(helper.ParseContent(encodePackedDocument(offerA())));

  TWelcomeLan* german = helper.FindWelcomeLan("offera", "german");
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(german->language, "German");
  EXPECT_EQ(german->checkText, "Installiere A");
  // What the German array lacks comes from English, links included.
  EXPECT_EQ(german->legalText, "<a>EULA</a> <a>P</a>");
  EXPECT_EQ(german->legalLink1, "https://a.example/eula");
  EXPECT_EQ(german->legalLink2, "https://a.example/p");
  EXPECT_EQ(german->checkLink1, "https://a.example/eula");  // an empty link slot as well
  EXPECT_EQ(german->legalEx, "Both EULAs");
  EXPECT_EQ(german->noText, "No thanks");

  // No array for the language (or not an array): the English entry itself.
  TWelcomeLan* english = helper.FindWelcomeLan("OfferA", "English");
  EXPECT_EQ(helper.FindWelcomeLan("OfferA", "Spanish"), english);
  EXPECT_EQ(english->checkLink1, "https://a.example/eula");
  EXPECT_TRUE(english->IsValid());
  // No English array: none.
  EXPECT_EQ(helper.FindComboLan("OfferA", "Italian"), helper.FindComboLan("OfferA", "English"));
  EXPECT_EQ(helper.FindSingleLan("OfferA", "English"), nullptr);
  EXPECT_EQ(helper.FindWelcomeLan("OfferB", "German"), nullptr);
}

TEST_F(HelperFixture, PictureEntriesFillBulletsAndFetchSharedPicturesOnce) {
  ASSERT_TRUE(helper.ParseContent(encodePackedDocument(offerA())));

  TComboLan* german = helper.FindComboLan("OfferA", "German");
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(german->title, "Angebot A");
  // Bullets in item order, empty ones dropped; the German entry has none and takes English.
  EXPECT_EQ(german->bullets, (std::vector<std::string>{"third given first", "first given second"}));
  EXPECT_EQ(german->yesButtonText, "Next");
  EXPECT_TRUE(german->imagesLoaded);
  EXPECT_TRUE(german->IsValid());
  EXPECT_EQ(german->image.png, kPng + "A");
  // The German entry uses the English URLs: the pictures came once.
  EXPECT_EQ(pictures.fetched,
            (std::vector<std::string>{"http://img/a.png", "http://img/a-icon.png"}));

  TComboLan* french = helper.FindComboLan("OfferA", "French");
  EXPECT_EQ(french->image.png, kPng + "fr");
  EXPECT_EQ(pictures.fetched.size(), 4u);  // its own image and icon
  helper.FindComboLan("OfferA", "French");
  EXPECT_EQ(pictures.fetched.size(), 4u);  // loaded: never again
}

TEST_F(HelperFixture, BackgroundPicturesArriveThroughTheLoopOnlyWhileTheEntryLives) {
  ASSERT_TRUE(helper.ParseContent(encodePackedDocument(offerA())));
  helper.SwitchToBackground();
  std::vector<std::string> changed;
  helper.SetOnPictureChanged([&](TBaseImageJSONData& entry) { changed.push_back(entry.language); });

  TComboLan* french = helper.FindComboLan("OfferA", "French");
  // English pictures stand in until the French ones arrive; nothing is stored by the worker.
  EXPECT_TRUE(french->image.empty());
  EXPECT_FALSE(french->imagesLoaded);
  helper.FindComboLan("OfferA", "French");  // a second look-up starts no second fetch
  EXPECT_EQ(pictures.fetched.size(), 4u);   // English image+icon, French image+icon
  pictures.deliverAll();
  EXPECT_EQ(french->image.png, kPng + "fr");
  EXPECT_TRUE(french->imagesLoaded);
  EXPECT_FALSE(changed.empty());

  // Deliveries after the helper is gone are dropped.
  FakePictures late;
  late.pictures = pictures.pictures;
  {
    TInstallJSONHelper shortLived(&late);
    shortLived.ParseContent(encodePackedDocument(offerA()));
    shortLived.SwitchToBackground();
    shortLived.FindComboLan("OfferA", "French");
  }
  late.deliverAll();  // must not touch freed entries (the sanitizer build shows it)
}

TEST_F(HelperFixture, BrokenContentMarksTheLoadFailed) {
  json noKeyWord = offerA();
  noKeyWord.erase("key_word");
  EXPECT_FALSE(helper.ParseContent(encodePackedDocument(noKeyWord)));
  EXPECT_TRUE(helper.LoadFailed());
  helper.ClearLoadFailed();
  EXPECT_FALSE(helper.ParseContent("not a packed document"));
  EXPECT_TRUE(helper.LoadFailed());
  EXPECT_EQ(helper.FindWelcomeLan("OfferA", "English"), nullptr);
}

// ---- Style documents ------------------------------------------------------------------------

json style() {
  json font = {{"size", -13}, {"color", 0x333333}, {"link_size", -12}, {"link_color", 0xFF0000}};
  return {
      {"key_word", "display_settings"},
      {"installer_height", 420},
      {"installer_width", 640},
      {"font_setting",
       {{"yes_btn",
         {{"size", -14},
          {"nor_color", 0xFFFFFF},
          {"hover_color", 1},
          {"down_color", 2},
          {"dis_color", 0xFF000000u}}},
        {"radio_checkbox", font},
        {"single_title", {{"color", 5}}}}},
      {"pic_setting",
       {{"checkbox_image", {{"image_nor", "89504E470D0A1A0A00"}, {"image_hover", "ffd8ff"}}},
        {"btn_image_option", {1, 2, 3, 4}}}},
      {"welcome_setting",
       {{"color_bg", 0xFFFFFF}, {"show_height", 60}, {"left_offset", 10}, {"space_line", 4}}},
      {"combination_setting",
       {{"color_bg_top", 1},
        {"color_bg_btm", 2},
        {"bullet_spaceline", 3},
        {"image", {{"top_offset", 5}, {"width", 300}}}}},
      {"single_setting", {{"color_bg_top", 1}, {"color_bg_btm", 2}, {"bullet_spaceline", 3}}},
  };
}

TEST(InstallJsonStyle, ReadsFontsPicturesAndPositions) {
  TInstallJSONHelper helper;
  ASSERT_TRUE(helper.ParseStyle(encodePackedDocument(style())));
  EXPECT_EQ(helper.CommonStyle().installerWidth, 640);
  EXPECT_EQ(helper.CommonStyle().yesButtonFont.disColor, static_cast<int>(0xFF000000u));
  EXPECT_EQ(helper.CommonStyle().checkBox.normal.png, std::string("\x89PNG\r\n\x1a\n\0", 9));
  EXPECT_TRUE(helper.CommonStyle().checkBox.hover.empty());  // no PNG signature: unchanged
  EXPECT_EQ(helper.CommonStyle().yesButtonImageOption.margins[3], 4);
  // One radio font for both page kinds.
  EXPECT_EQ(helper.ComboStyle().radioFont.size, -13);
  EXPECT_EQ(helper.SingleStyle().radioFont.linkColor, 0xFF0000);
  EXPECT_EQ(helper.SingleStyle().titleFont.color, 5);
  EXPECT_EQ(helper.ComboStyle().image.width, 300);
  EXPECT_EQ(helper.WelcomeStyle().panelHeight, 60);
  EXPECT_FALSE(helper.LoadFailed());
}

TEST(InstallJsonStyle, AnotherKeyWordIsIgnoredAndABrokenStyleFailsWhole) {
  TInstallJSONHelper helper;
  json other = style();
  other["key_word"] = "display";
  EXPECT_TRUE(helper.ParseStyle(encodePackedDocument(other)));
  EXPECT_FALSE(helper.LoadFailed());
  EXPECT_EQ(helper.CommonStyle().installerWidth, 0);

  auto broken = [](auto change) {
    json doc = style();
    change(doc);
    return encodePackedDocument(doc);
  };
  struct Case {
    const char* name;
    std::string packed;
  } cases[] = {
      {"required member missing",
       broken([](json& d) { d["welcome_setting"].erase("space_line"); })},
      {"setting object missing", broken([](json& d) { d.erase("single_setting"); })},
      {"yes_btn member missing",
       broken([](json& d) { d["font_setting"]["yes_btn"].erase("size"); })},
      {"size out of range", broken([](json& d) { d["installer_width"] = 1 << 20; })},
      {"colour beyond 32 bits",
       broken([](json& d) { d["welcome_setting"]["color_bg"] = 1LL << 33; })},
      {"text where a number belongs", broken([](json& d) { d["installer_height"] = "420"; })},
      {"margins not four numbers",
       broken([](json& d) { d["pic_setting"]["btn_image_option"] = {1}; })},
      {"not decodable", "%%%"},
  };
  for (const Case& c : cases) {
    TInstallJSONHelper fresh;
    EXPECT_FALSE(fresh.ParseStyle(c.packed)) << c.name;
    EXPECT_TRUE(fresh.LoadFailed()) << c.name;
    EXPECT_EQ(fresh.CommonStyle().installerWidth, 0) << c.name;
  }
}

}  // namespace
}  // namespace kvr
