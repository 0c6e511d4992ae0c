/*
 * Tests the helper that reads packed offer documents: content documents give per-offer,
 * per-language entries for the welcome, combination and single pages, and style documents give
 * fonts, pictures and positions. Each test builds a JSON document, packs it with
 * encodePackedDocument and passes it to ParseContent or ParseStyle, then checks what the Find*Lan
 * look-ups or the style accessors return. Pictures are fetched only when an entry is looked up,
 * through the OfferPictureSource given to the helper. After SwitchToBackground those fetches wait
 * in FakePictures' queue until the test runs it, and only the helper that asked for them may be
 * changed by them.
 */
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

// The eight bytes of the PNG signature followed by a text tail, so each picture below starts with
// the signature and the pictures can still be told apart.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";

// A language-array item that carries text; urlItem below makes one that carries a picture address
// instead.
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
  // Every URL asked for is recorded, found or not, so tests can count fetches; an unknown URL sets
  // the error to "404" and gives no picture.
  std::optional<OfferPicture> fetchNow(const std::string& url, std::string& error) override {
    fetched.push_back(url);
    auto it = pictures.find(url);
    if (it == pictures.end()) {
      error = "404";
      return std::nullopt;
    }
    return OfferPicture{it->second};
  }
  // The URL is recorded and the picture looked up at once, but done runs only when the test drains
  // the queue; the task keeps its own copies of done and the picture.
  void fetchLater(const std::string& url,
                  std::function<void(std::optional<OfferPicture>)> done) override {
    fetched.push_back(url);
    auto it = pictures.find(url);
    std::optional<OfferPicture> picture;
    if (it != pictures.end()) picture = OfferPicture{it->second};
    queued.push_back([done, picture] { done(picture); });
  }
  // Each task is moved out and popped before it runs, so a task that queues another fetch is still
  // run within the same call.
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
  // The complete English welcome array; its links sit in href attributes, which the helper moves
  // into link fields.
  json english = json::array({
      item("label", "Sponsored"),
      item("checkbox", "Install <a href=https://a.example/eula>A</a>"),
      item("legal", "<a href=https://a.example/eula>EULA</a> <a href=https://a.example/p>P</a>"),
      item("legal_ex", "Both EULAs"),
      item("checkbox_no", "No thanks"),
  });
  // German gives only its check text; the empty item is there to check that it adds nothing.
  json german = json::array({item("checkbox", "Installiere A"), item("field_without_text", "")});
  // Bullets are given out of number order, bullet2 is empty and bullet7 is expected not to count
  // as a bullet.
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
  // Spanish is a string rather than an array, Italian is absent and no single-page section exists;
  // each of these is a case for the fallback rules.
  return {
      {"key_word", "OfferA"},
      {"location_welcome", {{"English", english}, {"German", german}, {"Spanish", "not an array"}}},
      {"location_combination",
       {{"English", comboEnglish}, {"German", comboGerman}, {"French", comboFrench}}},
  };
}

// pictures is declared before helper, so it is built before the helper receives its address and
// destroyed only after the helper.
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

  // Offer and language names are matched without regard to case.
  TWelcomeLan* german = helper.FindWelcomeLan("offera", "german");
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(german->language, "German");
  EXPECT_EQ(german->checkText, "Installiere A");
  // What the German array lacks comes from English, links included.
  EXPECT_EQ(german->legalText, "<a>EULA</a> <a>P</a>");
  EXPECT_EQ(german->legalLink1, "https://a.example/eula");
  EXPECT_EQ(german->legalLink2, "https://a.example/p");
  // The German check text has no link of its own, so this empty slot is filled from English as
  // well.
  EXPECT_EQ(german->checkLink1, "https://a.example/eula");  // an empty link slot as well
  EXPECT_EQ(german->legalEx, "Both EULAs");
  EXPECT_EQ(german->noText, "No thanks");

  // No array for the language (or not an array): the English entry itself.
  TWelcomeLan* english = helper.FindWelcomeLan("OfferA", "English");
  // A language whose value is not an array gives back the English entry itself, the same pointer.
  EXPECT_EQ(helper.FindWelcomeLan("OfferA", "Spanish"), english);
  EXPECT_EQ(english->checkLink1, "https://a.example/eula");
  EXPECT_TRUE(english->IsValid());
  // No English array: none.
  EXPECT_EQ(helper.FindComboLan("OfferA", "Italian"), helper.FindComboLan("OfferA", "English"));
  // Without any entries of a page kind a look-up gives null rather than an English entry, and so
  // does an unknown offer.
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
  // In the foreground a look-up fetches at once, so the entry is complete when it is returned.
  EXPECT_EQ(german->image.png, kPng + "A");
  // The German entry uses the English URLs: the pictures came once.
  EXPECT_EQ(pictures.fetched,
            (std::vector<std::string>{"http://img/a.png", "http://img/a-icon.png"}));

  TComboLan* french = helper.FindComboLan("OfferA", "French");
  EXPECT_EQ(french->image.png, kPng + "fr");
  // French names its own image and repeats English's icon URL; both are fetched for it, bringing
  // the count from 2 to 4.
  EXPECT_EQ(pictures.fetched.size(), 4u);  // its own image and icon
  helper.FindComboLan("OfferA", "French");
  // Once imagesLoaded is set, later look-ups start no fetch.
  EXPECT_EQ(pictures.fetched.size(), 4u);  // loaded: never again
}

TEST_F(HelperFixture, BackgroundPicturesArriveThroughTheLoopOnlyWhileTheEntryLives) {
  ASSERT_TRUE(helper.ParseContent(encodePackedDocument(offerA())));
  // From here on, look-ups queue their fetches through fetchLater instead of waiting for them.
  helper.SwitchToBackground();
  std::vector<std::string> changed;
  // Called with the entry a delivered picture changed; the test only checks that it fires.
  helper.SetOnPictureChanged([&](TBaseImageJSONData& entry) { changed.push_back(entry.language); });

  TComboLan* french = helper.FindComboLan("OfferA", "French");
  // English pictures stand in until the French ones arrive; nothing is stored by the worker.
  EXPECT_TRUE(french->image.empty());
  EXPECT_FALSE(french->imagesLoaded);
  helper.FindComboLan("OfferA", "French");  // a second look-up starts no second fetch
  // The French look-up queued English's image and icon as well as its own pair.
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
  // The four callbacks queued by shortLived run only now, after shortLived is gone; the test
  // expects them to be dropped.
  late.deliverAll();  // must not touch freed entries (the sanitizer build shows it)
}

TEST_F(HelperFixture, APictureThatArrivedIsNotTakenBackByALaterLookUp) {
  ASSERT_TRUE(helper.ParseContent(encodePackedDocument(offerA())));
  // The English pictures are loaded in the foreground first, so they are there to stand in for
  // French.
  helper.FindComboLan("OfferA", "English");  // the English pictures, in the foreground
  helper.SwitchToBackground();
  TComboLan* french = helper.FindComboLan("OfferA", "French");
  ASSERT_EQ(french->image.png, kPng + "A") << "the English placeholder";
  // The French image and icon are queued, image first.
  ASSERT_EQ(pictures.queued.size(), 2u);
  // The French image arrives, its icon not yet; a language change looks the entry up again.
  auto image = std::move(pictures.queued.front());
  pictures.queued.pop_front();
  image();
  ASSERT_EQ(french->image.png, kPng + "fr");
  // Looking the entry up again while its icon is pending must keep the French image that arrived
  // rather than restore the English placeholder.
  helper.FindComboLan("OfferA", "French");
  EXPECT_EQ(french->image.png, kPng + "fr");
  pictures.deliverAll();
  EXPECT_TRUE(french->imagesLoaded);
  EXPECT_EQ(french->image.png, kPng + "fr");
  EXPECT_EQ(french->icon.png, kPng + "icon");
}

TEST_F(HelperFixture, BrokenContentMarksTheLoadFailed) {
  json noKeyWord = offerA();
  // A document without key_word is refused, and LoadFailed stays set until ClearLoadFailed.
  noKeyWord.erase("key_word");
  EXPECT_FALSE(helper.ParseContent(encodePackedDocument(noKeyWord)));
  EXPECT_TRUE(helper.LoadFailed());
  helper.ClearLoadFailed();
  EXPECT_FALSE(helper.ParseContent("not a packed document"));
  EXPECT_TRUE(helper.LoadFailed());
  // Neither failed parse added an entry.
  EXPECT_EQ(helper.FindWelcomeLan("OfferA", "English"), nullptr);
}

TEST_F(HelperFixture, TextsAndDocumentsAreBoundedAtWhatAPageCanShow) {
  // A text at the bound is kept whole; beyond it, cut at a character boundary ("é" is 2 bytes).
  const std::string atBound(kMaxOfferTextBytes, 'a');
  // The two bytes of "é" take offsets bound-1 and bound, so the character crosses the limit; all
  // of it is dropped, leaving bound-1 'b's.
  const std::string huge =
      std::string(kMaxOfferTextBytes - 1, 'b') + "\xc3\xa9" + std::string(1900000, 'c');
  json doc = {{"key_word", "Long"},
              {"location_welcome",
               {{"English", json::array({item("checkbox", atBound), item("legal", huge)})}}}};
  ASSERT_TRUE(helper.ParseContent(encodePackedDocument(doc)));
  TWelcomeLan* entry = helper.FindWelcomeLan("Long", "English");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->checkText, atBound);
  EXPECT_EQ(entry->legalText, std::string(kMaxOfferTextBytes - 1, 'b'));

  // Only so many items of a language array are read: the last one within the bound counts.
  for (std::size_t count : {kMaxOfferItems, kMaxOfferItems + 1}) {
    json many = json::array();
    for (std::size_t i = 1; i < count; ++i) many.push_back(item("label", "filler"));
    many.push_back(item("checkbox", "last"));
    const std::string name = "Many" + std::to_string(count);
    ASSERT_TRUE(helper.ParseContent(
        encodePackedDocument({{"key_word", name}, {"location_welcome", {{"English", many}}}})));
    EXPECT_EQ(helper.FindWelcomeLan(name, "English")->checkText,
              count == kMaxOfferItems ? "last" : "")
        << count;
  }

  // The same offer's document again adds nothing; other offers are kept up to the limit.
  doc["location_welcome"]["English"] = json::array({item("checkbox", "second")});
  // A second document for "Long" is accepted but changes nothing; the first text stays.
  EXPECT_TRUE(helper.ParseContent(encodePackedDocument(doc)));
  EXPECT_EQ(helper.FindWelcomeLan("Long", "English")->checkText, atBound);
  // Long and the two Many documents make three, so this loop brings the count to exactly
  // kMaxContentDocuments and the next one is refused.
  for (std::size_t i = 3; i < kMaxContentDocuments; ++i) {
    ASSERT_TRUE(
        helper.ParseContent(encodePackedDocument({{"key_word", "Offer" + std::to_string(i)}})))
        << i;
  }
  EXPECT_FALSE(helper.ParseContent(encodePackedDocument({{"key_word", "OneTooMany"}})));
}

// ---- Style documents ------------------------------------------------------------------------

json style() {
  // One font object used for radio_checkbox, which both page kinds read.
  json font = {{"size", -13}, {"color", 0x333333}, {"link_size", -12}, {"link_color", 0xFF0000}};
  // Only a style document whose key_word is "display_settings" is read; the next test shows
  // another key word being ignored.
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
  // The hex text decoded to nine bytes, its trailing zero byte included, hence the explicit
  // length.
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
  // Another key word is accepted but nothing is read: no failure and the width stays 0.
  EXPECT_TRUE(helper.ParseStyle(encodePackedDocument(other)));
  EXPECT_FALSE(helper.LoadFailed());
  EXPECT_EQ(helper.CommonStyle().installerWidth, 0);

  // Builds a packed style with one change applied to the full document.
  auto broken = [](auto change) {
    json doc = style();
    change(doc);
    return encodePackedDocument(doc);
  };
  struct Case {
    const char* name;
    std::string packed;
  } refused[] = {
      {"required member missing",
       broken([](json& d) { d["welcome_setting"].erase("space_line"); })},
      {"setting object missing", broken([](json& d) { d.erase("single_setting"); })},
      {"yes_btn member missing",
       broken([](json& d) { d["font_setting"]["yes_btn"].erase("size"); })},
      {"not decodable", "%%%"},
  };
  // A fresh helper for each case shows that a refused style keeps none of the values read before
  // the fault.
  for (const Case& c : refused) {
    TInstallJSONHelper fresh;
    EXPECT_FALSE(fresh.ParseStyle(c.packed)) << c.name;
    EXPECT_TRUE(fresh.LoadFailed()) << c.name;
    EXPECT_EQ(fresh.CommonStyle().installerWidth, 0) << c.name;
  }
}

// Each case spoils one value; that value alone becomes 0 and the rest are read as usual.
TEST(InstallJsonStyle, AnUnreadableValueCostsThatValueOnly) {
  auto with = [](auto change) {
    json doc = style();
    change(doc);
    return encodePackedDocument(doc);
  };
  struct Case {
    const char* name;
    std::string packed;
    // Expected values after the change; untouched ones keep 640, 3 and 4.
    int width, spacing, margin;  // installer width, combination bullet spacing, a margin
  } cases[] = {
      {"float", with([](json& d) { d["installer_width"] = 640.7; }), 640, 3, 4},
      {"quoted number", with([](json& d) { d["installer_width"] = "-640"; }), -640, 3, 4},
      {"text", with([](json& d) { d["installer_width"] = "wide"; }), 0, 3, 4},
      {"size out of range", with([](json& d) { d["installer_width"] = 1 << 20; }), 0, 3, 4},
      {"colour beyond 32 bits", with([](json& d) { d["welcome_setting"]["color_bg"] = 1LL << 33; }),
       640, 3, 4},
      {"spacing as object",
       with([](json& d) { d["combination_setting"]["bullet_spaceline"] = json::object(); }), 640, 0,
       4},
      {"margins not four numbers",
       with([](json& d) { d["pic_setting"]["btn_image_option"] = {1}; }), 640, 3, 0},
      {"picture not text",
       with([](json& d) { d["pic_setting"]["checkbox_image"]["image_nor"] = 5; }), 640, 3, 4},
  };
  for (const Case& c : cases) {
    TInstallJSONHelper helper;
    std::vector<std::string> traces;
    // Collects every trace line, so each case can check that its lost value was reported.
    helper.SetTrace([&](const std::string& line) { traces.push_back(line); });
    ASSERT_TRUE(helper.ParseStyle(c.packed)) << c.name;
    EXPECT_FALSE(helper.LoadFailed()) << c.name;
    EXPECT_EQ(helper.CommonStyle().installerWidth, c.width) << c.name;
    EXPECT_EQ(helper.ComboStyle().bulletSpacing, c.spacing) << c.name;
    EXPECT_EQ(helper.CommonStyle().yesButtonImageOption.margins[3], c.margin) << c.name;
    EXPECT_EQ(helper.WelcomeStyle().panelHeight, 60) << c.name << ": the rest is read";
    EXPECT_FALSE(traces.empty()) << c.name << ": the loss is traced";
  }
}

}  // namespace
}  // namespace kvr
