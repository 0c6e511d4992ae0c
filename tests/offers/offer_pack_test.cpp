// The offer packing tool over the demo offers: what it writes is what the installer reads.
#include "offer-pack/offer_pack.h"

#include <gtest/gtest.h>

#include "base/ini_document.h"
#include "offers/detection_ex.h"
#include "offers/fixed_offer_measure.h"
#include "offers/install_json_helper.h"
#include "offers/offer_archive_fetch.h"
#include "offers/offer_frame_content.h"
#include "offers/offer_images.h"
#include "platform/registry_store.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace kvr {
namespace {

// The path is built from the KVR_SOURCE_DIR macro, so the demo offers are read from the source
// tree rather than the build tree.
const std::filesystem::path kDemo = std::filesystem::path(KVR_SOURCE_DIR) / "resources/demo-offers";
// The base has no trailing slash: packOffers is given kBase + "/", and the expected URLs show file
// names appended to it, e.g. kBase + "/stonewall-rules.ini".
const std::string kBase = "http://127.0.0.1:8080/offers";

TEST(OfferPack, DemoOffersReadBackThroughTheInstallersReaders) {
  test::TempDir out;
  OfferPackResult result = packOffers(
      {.description = kDemo / "offers.json", .outDir = out.path(), .baseUrl = kBase + "/"});

  // The packed archive is read back with the installer's own extraction, not the packer's, so both
  // sides must agree on the format.
  std::optional<std::string> bytes = ExtractOfferConfig(result.archive);
  ASSERT_TRUE(bytes);
  IniDocument config;
  config.parseBytes(*bytes);
  // Aw_order lists the sections separated by semicolons, in the order the description gives them.
  EXPECT_EQ(config.value("Order", "Aw_order"), "TidepoolPhoto;StonewallBackup;QuillfinchNotes");
  EXPECT_EQ(config.value("StonewallBackup", "Chk_av"), kBase + "/stonewall-rules.ini");
  EXPECT_EQ(config.value("QuillfinchNotes", "CheckYesW"), "1");

  TInstallJSONHelper helper;
  // value_or("") turns a missing Shw_Style into a failed parse, which the assertion reports,
  // rather than a crash.
  ASSERT_TRUE(helper.ParseStyle(config.value("Order", "Shw_Style").value_or("")));
  EXPECT_EQ(helper.CommonStyle().installerWidth, 800);
  // The style's pictures named as files are carried as PNG bytes.
  EXPECT_TRUE(looksLikePng(helper.CommonStyle().yesButtonImages.disabled.png));
  // offerPictureFits reads only the declared PNG size, so this proves the packed panel background
  // stays within the picture bounds.
  EXPECT_TRUE(offerPictureFits(helper.ComboStyle().panelBackgroundImages.normal.png));
  for (const char* section : {"QuillfinchNotes", "TidepoolPhoto", "StonewallBackup"}) {
    // All three sections' contents go into one helper; the Find* lookups below search it by
    // section and language.
    EXPECT_TRUE(helper.ParseContent(config.value(section, "Shw_content").value_or(""))) << section;
  }
  // Individual parses can succeed while the helper still records a load failure, so this is
  // checked separately.
  EXPECT_FALSE(helper.LoadFailed());

  TWelcomeLan* welcome = helper.FindWelcomeLan("QuillfinchNotes", "German");
  ASSERT_NE(welcome, nullptr);
  EXPECT_TRUE(welcome->IsValid());
  EXPECT_EQ(welcome->legalLink2, "https://quillfinch.example/privacy");
  TComboLan* combo = helper.FindComboLan("TidepoolPhoto", "German");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->bullets.size(), 2u);
  EXPECT_EQ(combo->imageUrl, kBase + "/tidepool.png");

  // The demo pages fit the window as the style places them: nothing had to be moved.
  TComboLan* right = helper.FindComboLan("StonewallBackup", "English");
  TSingleLan* single = helper.FindSingleLan("QuillfinchNotes", "English");
  ASSERT_NE(right, nullptr);
  ASSERT_NE(single, nullptr);
  // A default OfferRecord suffices because only the style and texts decide the layout here.
  const OfferRecord record;
  // 800 wide matches installerWidth above, so the pages are laid out in the window the style
  // describes.
  const OfferSize window{800, 560};
  // clamped names each control the layout had to move into the page; an empty list means the demo
  // style needed no correction.
  EXPECT_EQ(layoutTwoOfferPage(twoOfferContent(helper.CommonStyle(), helper.ComboStyle(), *combo,
                                               record, *right, true, "Close"),
                               window, test::FixedOfferMeasure())
                .clamped,
            std::vector<std::string>{});
  EXPECT_EQ(layoutSingleOfferPage(singleOfferContent(helper.CommonStyle(), helper.SingleStyle(),
                                                     *single, record, true, "Close"),
                                  window, test::FixedOfferMeasure())
                .clamped,
            std::vector<std::string>{});

  // The pictures and the rule file are served beside the archive.
  EXPECT_TRUE(looksLikePng(test::readFileBytes(out / "tidepool.png")));
  EXPECT_TRUE(looksLikePng(test::readFileBytes(out / "stonewall-icon.png")));
  IniDocument versions;
  // The version file is read as INI; the product versions sit under Product_P, keyed by section
  // name plus _version.
  versions.parseBytes(test::readFileBytes(out / "appver-ac.upt"));
  EXPECT_EQ(versions.value("Product_P", "TidepoolPhoto_version"), "5.1");

  // The demo rules find a competing backup program.
  test::TestMachine machine;
  std::string rules = test::readFileBytes(out / "stonewall-rules.ini");
  // On a fresh test machine the rules find nothing; this makes the later true result depend on the
  // key written below.
  EXPECT_FALSE(DetectionEx(*machine, rules));
  RegistryKey key;
  // ASSERT stops the test if the Uninstall key cannot be opened in the 64-bit view, since the
  // setValue calls need it.
  ASSERT_EQ(machine->registry().openKey(
                RegistryHive::LocalMachine,
                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ironclad",
                RegistryView::Bits64, kKeyAllAccess, true, key),
            kErrorSuccess);
  machine->registry().setValue(key, "Publisher", kRegSz, registryStringData("Ironclad Inc."));
  machine->registry().setValue(key, "DisplayName", kRegSz, registryStringData("Ironclad Vault 7"));
  // With Publisher and DisplayName written, the same rule text now matches.
  EXPECT_TRUE(DetectionEx(*machine, rules));
}

// Each description must throw OfferPackError, and its message must contain the given fragment that
// names the mistake.
TEST(OfferPack, DescriptionMistakesAreNamed) {
  test::TempDir dir;
  struct Case {
    const char* name;
    const char* description;
    const char* message;  // part of the error
    // The base URL is empty except in the missing-file case, where one is given so that the only
    // fault left is the absent file.
    const char* baseUrl;
  } cases[] = {
      {"section twice", R"({"offers":[{"section":"A"},{"section":"A"}]})", "appears twice", ""},
      {"no section", R"({"offers":[{"keys":{}}]})", "needs a \"section\"", ""},
      {"line break in a value", R"({"offers":[{"section":"A","keys":{"Version":"1\n[X]"}}]})",
       "line break", ""},
      {"file without base url", R"({"offers":[{"section":"A","rules":"r.ini"}]})", "--base-url",
       ""},
      {"missing file", R"({"offers":[{"section":"A","rules":"none.ini"}]})", "none.ini",
       "http://h"},
      {"seven bullets",
       R"({"offers":[{"section":"A","texts":{"combination":{"English":{"bullets":["1","2","3","4","5","6","7"]}}}}]})",
       "up to six", ""},
      {"not json", "{", "not valid JSON", ""},
  };
  for (const Case& c : cases) {
    // Every case overwrites the same d.json, so each run sees only its own description.
    test::writeFileBytes(dir / "d.json", c.description);
    try {
      packOffers({.description = dir / "d.json", .outDir = dir / "out", .baseUrl = c.baseUrl});
      // Reached only if packOffers returns normally; an exception of another type escapes the
      // catch and fails the test as well.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const OfferPackError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace kvr
