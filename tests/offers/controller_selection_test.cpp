// Which offers the controller places, from configurations written as they come from the server.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "net/hosts/backup_hosts.h"
#include "offers/controller_fixture.h"

namespace kvr {
namespace {

using test::ControllerFixture;

// One row: a configuration, the welcome offers expected in welcomeText form ("A,B"), and the pages
// expected in pagesText form ("A+C|B").
struct SelectionCase {
  const char* name;
  std::string ini;
  std::string welcome;
  std::string pages;
};

// Cases print as their names (the test names carry them too).
void PrintTo(const SelectionCase& c, std::ostream* out) {
  *out << c.name;
}

// Sections of offers that are eligible and have every text, for the tables below.
std::string offers(std::initializer_list<std::string> names, const std::string& extra = "") {
  std::string text;
  // Shw_type=1 together with the catalog's defaults (eligible, all three texts, any language)
  // makes each offer placeable. The optional extra keys are appended to every section.
  for (const std::string& name : names) text += "[" + name + "]\nShw_type=1\n" + extra;
  return text;
}

class SelectionTest : public testing::TestWithParam<SelectionCase> {};

// Each row gets a fresh fixture, so no catalog records or shown versions carry over between rows.
TEST_P(SelectionTest, PlacesTheOffersInOrder) {
  ControllerFixture fixture;
  const SelectionCase& c = GetParam();
  TProductRecommend& controller = fixture.load(c.ini);
  EXPECT_EQ(test::welcomeText(controller), c.welcome);
  EXPECT_EQ(test::pagesText(controller), c.pages);
  // Page indexes follow the list.
  for (std::size_t i = 0; i < controller.OfferPages().size(); ++i) {
    const OfferPage& page = controller.OfferPages()[i];
    EXPECT_EQ(page.index, static_cast<int>(i));
    for (const OfferRecord* offer : page.offers()) EXPECT_EQ(offer->pageIndex, page.index);
  }
}

// Rows need a style key: without a style that parses, nothing is placed, as the UnreadableStyle
// row shows with "bad", which ScriptedCatalog refuses.
const std::string kStyle = "Shw_Style=style\n";

// Traces: in PairsTheNextCombinableOffer, A pairs with C, the next combinable offer, so B gets a
// page of its own. In PageLimitWithShwNext, Shw_next_deep=3 cuts four offers to A|B|C. In
// ShowTypeZero, A (type 2) is dropped, while B (type 0) keeps a slot even with no texts.
INSTANTIATE_TEST_SUITE_P(
    Tables, SelectionTest,
    testing::Values(
        SelectionCase{"NoOrderLists", "[Order]\n" + kStyle + offers({"A"}), "", ""},
        SelectionCase{"TwoWelcomeOffersAtMost",
                      "[Order]\nW_order=A;B;C\n" + kStyle + offers({"A", "B", "C"}), "A,B", ""},
        SelectionCase{
            "WelcomeOfferNeverOnAPage",
            "[Order]\nW_order=B\nAw_order=B;C\nShw_next=1\n" + kStyle + offers({"B", "C"}), "B",
            "C"},
        SelectionCase{"OnePageWithoutShwNext",
                      "[Order]\nAw_order=A;B;C;D;E\n" + kStyle + offers({"A", "B", "C", "D", "E"}),
                      "", "A"},
        SelectionCase{"PageLimitWithShwNext",
                      "[Order]\nAw_order=A;B;C;D\nShw_next=1\nShw_next_deep=3\n" + kStyle +
                          offers({"A", "B", "C", "D"}),
                      "", "A|B|C"},
        SelectionCase{"PairsTheNextCombinableOffer",
                      "[Order]\nAw_order=A;B;C\nShw_next=1\nShw_next_deep=2\n" + kStyle +
                          "[A]\nShw_combination=1\n[B]\nShw_type=1\n[C]\nShw_combination=1\n",
                      "", "A+C|B"},
        // A list naming an offer twice never pairs it with itself.
        SelectionCase{"NeverPairsAnOfferWithItself",
                      "[Order]\nAw_order=A;B;A\nShw_next=1\nShw_next_deep=3\n" + kStyle +
                          "[A]\nShw_combination=1\nShw_type=1\n[B]\nShw_type=1\n",
                      "", "A|B"},
        SelectionCase{
            "NeverPairsAnOfferWithItselfAnyCase",
            "[Order]\nAw_order=A;a\nShw_next=1\n" + kStyle + "[A]\nShw_combination=1\nShw_type=1\n",
            "", "A"},
        SelectionCase{"CombinableWithoutPartnerStandsAlone",
                      "[Order]\nAw_order=A;B\nShw_next=1\n" + kStyle +
                          "[A]\nShw_combination=1\nShw_type=1\n[B]\nShw_type=1\n",
                      "", "A|B"},
        SelectionCase{"CombinableWithoutItsPicturesIsNotPlaced",
                      "[Order]\nAw_order=A;B\nShw_next=1\n" + kStyle +
                          "[A]\nShw_combination=1\nShw_type=1\nTestTexts=welcome;single\n"
                          "[B]\nShw_type=1\n",
                      "", "B"},
        SelectionCase{"IneligibleAndMissingSectionsAreSkipped",
                      "[Order]\nW_order=X;A;B\nAw_order=Y;C\n" + kStyle +
                          "[A]\nTestEligible=0\n[B]\n[C]\nShw_type=1\n",
                      "B", "C"},
        SelectionCase{"WelcomeOfferNeedsItsCheckBoxText",
                      "[Order]\nW_order=A;B\n" + kStyle + "[A]\nTestTexts=single\n[B]\n", "B", ""},
        SelectionCase{"ShowTypeZeroHasASlotOtherTypesNone",
                      "[Order]\nAw_order=A;B;C\nShw_next=1\nShw_next_deep=5\n" + kStyle +
                          "[A]\nShw_type=2\n[B]\nShw_type=0\nTestTexts=\n[C]\nShw_type=1\n",
                      "", "B|C"},
        SelectionCase{"UnreadableStyleMeansNoOffers",
                      "[Order]\nW_order=A\nAw_order=B\nShw_Style=bad\n" + offers({"A", "B"}), "",
                      ""}),
    [](const testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

// A's texts cover only the single-offer page, so the welcome list refuses it. The page list then
// asks about A again and places it, and the catalog is told that selection is done.
TEST(ControllerSelectionTest, AnOfferRefusedInOneListIsAskedAgainInTheOther) {
  ControllerFixture fixture;
  fixture.load("[Order]\nW_order=A\nAw_order=A\nShw_Style=s\n[A]\nShw_type=1\nTestTexts=single\n");
  EXPECT_EQ(test::pagesText(*fixture.controller), "A");
  EXPECT_EQ(fixture.catalog.eligibilityAsked, (std::vector<std::string>{"A", "A"}));
  EXPECT_TRUE(fixture.catalog.done);
}

// Keys are copied per list: CheckYesW sets checkYes for a welcome offer, CheckYesAw sets it for a
// page offer.
TEST(ControllerSelectionTest, RecordsKeepTheOffersKeys) {
  ControllerFixture fixture;
  TProductRecommend& c = fixture.load(
      "[Order]\nW_order=A\nAw_order=B\nShw_Style=s\n"
      "[A]\nVersion=2.1\nCheckYesW=1\nInst_section=InstA\n"
      "[B]\nShw_type=1\nCheckYesAw=1\nShw_Bullet_Style=2\nInst_section=InstB\nVersion=7\n");
  ASSERT_EQ(c.WelcomeOffers().size(), 1u);
  const OfferRecord& a = *c.WelcomeOffers()[0];
  EXPECT_EQ(a.version, "2.1");
  EXPECT_TRUE(a.checkYes);
  EXPECT_EQ(a.installSection, "InstA");
  ASSERT_EQ(c.OfferPages().size(), 1u);
  const OfferRecord& b = *c.OfferPages()[0].single;
  EXPECT_TRUE(b.checkYes);
  EXPECT_EQ(b.bulletStyle, 2);
  EXPECT_EQ(b.installSection, "InstB");
  EXPECT_EQ(b.version, "7");
}

// Changing the language asks hasTexts again for each offer. B only has English texts, so it loses
// them under German and gets them back under English.
TEST(ControllerSelectionTest, LanguageChangeLooksTheTextsUpAgain) {
  ControllerFixture fixture;
  TProductRecommend& c =
      fixture.load("[Order]\nW_order=A;B\nShw_Style=s\n[A]\n[B]\nTestLanguages=English\n");
  ASSERT_EQ(test::welcomeText(c), "A,B");
  c.SetLanguage("German");
  EXPECT_EQ(c.LanguageName(), "German");
  EXPECT_TRUE(c.WelcomeOffers()[0]->hasTexts);
  EXPECT_FALSE(c.WelcomeOffers()[1]->hasTexts);
  c.SetLanguage("English");
  EXPECT_TRUE(c.WelcomeOffers()[1]->hasTexts);
}

TEST(ControllerSelectionTest, PagesAreShownOnceInOrderAndRecorded) {
  ControllerFixture fixture;
  TProductRecommend& c = fixture.load(
      "[Order]\nAw_order=A;B\nShw_next=1\nShw_Style=s\n"
      "[A]\nShw_type=1\nVersion=3\n[B]\nShw_type=1\nVersion=5\n");
  // Before the first NextOfferPage no page is current, which reads as -1.
  EXPECT_EQ(c.CurrentPage(), -1);
  const OfferPage* first = c.NextOfferPage();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->single->section, "A");
  ASSERT_NE(c.NextOfferPage(), nullptr);
  // Past the last page NextOfferPage keeps returning null, while OfferPageAt still reaches every
  // page by index and returns null out of range.
  EXPECT_EQ(c.NextOfferPage(), nullptr);
  EXPECT_EQ(c.NextOfferPage(), nullptr);
  EXPECT_EQ(c.OfferPageAt(1)->single->section, "B");
  EXPECT_EQ(c.OfferPageAt(2), nullptr);

  // Each page shown records its offer's Version under the product code. Another product code reads
  // nothing for the same section.
  ShownVersions shown(*fixture.machine, "KVR");
  EXPECT_EQ(shown.read("A"), "3");
  EXPECT_EQ(shown.read("B"), "5");
  EXPECT_EQ(ShownVersions(*fixture.machine, "QDX").read("A"), "");
}

// A (type 0, no texts) keeps its place in the list, but NextOfferPage steps over it to B.
TEST(ControllerSelectionTest, APageWithoutTextsIsPassedOverUnseenAndUnrecorded) {
  ControllerFixture fixture;
  TProductRecommend& c = fixture.load(
      "[Order]\nAw_order=A;B\nShw_next=1\nShw_Style=s\n"
      "[A]\nShw_type=0\nVersion=3\nTestTexts=\n[B]\nShw_type=1\nVersion=5\n");
  ASSERT_EQ(test::pagesText(c), "A|B");
  const OfferPage* page = c.NextOfferPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->single->section, "B");
  c.PostInstallingStat(false);
  EXPECT_EQ(c.ShownHistory(), "B;") << "only the page on show is counted";
  EXPECT_EQ(c.NextOfferPage(), nullptr);

  ShownVersions shown(*fixture.machine, "KVR");
  EXPECT_EQ(shown.read("A"), "") << "an offer never on screen stays offerable";
  EXPECT_EQ(shown.read("B"), "5");
}

// Product code "OTHER" leaves the backup-host lists as they were. "kvr" replaces them with the
// list file under both stores from the settings.
TEST(ControllerSelectionTest, TheMakersProductsUseTheProductsHostLists) {
  ControllerFixture fixture;
  const std::vector<std::string> before = backupHostsOf(fixture.http()).ListLocations();
  fixture.make("English", "OTHER");
  EXPECT_EQ(backupHostsOf(fixture.http()).ListLocations(), before);
  fixture.make("English", "kvr");
  EXPECT_EQ(backupHostsOf(fixture.http()).ListLocations(),
            (std::vector<std::string>{fixture.settings.bakListStore1 + "list-kelvra",
                                      fixture.settings.bakListStore2 + "list-kelvra"}));
}

}  // namespace
}  // namespace kvr
