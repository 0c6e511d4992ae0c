// The offer documents' style and entries become what the frames show, and the frames' flags
// land in the offer records.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "offers/offer_frame_content.h"
#include "ui/offer_frames/single_offer_frame.h"
#include "ui/offer_frames/two_offer_frame.h"

namespace kvr {
namespace {

// Checks how style data and language entries become frame content: style colours swap their first
// and third bytes and font heights become positive pixel sizes, a welcome frame takes its title
// and legal lines from the first offer, and single or two-offer pages write the reader's choice
// back into OfferRecord objects through flagsIntoRecords.
TEST(OfferFrameContent, StyleColoursAndFontHeightsBecomeRgbAndPixelSizes) {
  struct Case {
    int color;
    std::uint32_t rgb;
  } cases[] = {{0x0000FF, 0xFF0000}, {0xFF0000, 0x0000FF}, {0x123456, 0x563412}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(rgbFromStyleColor(c.color), c.rgb) << c.color;

  // Size -13 becomes pixel size 13 and link size 12 stays 12. Green 0x00FF00 is unchanged by the
  // swap, while link colour 0x0000FF turns into 0xFF0000.
  const OfferFont font = offerFontFromStyle(TFontJSON{-13, 0x00FF00, 12, 0x0000FF});
  EXPECT_EQ(font.pixelSize, 13);
  EXPECT_EQ(font.rgb, 0x00FF00u);
  EXPECT_EQ(font.linkPixelSize, 12);
  EXPECT_EQ(font.linkRgb, 0xFF0000u);
}

TWelcomeLan welcomeEntry(const std::string& name) {
  TWelcomeLan e;
  e.label = name + " label";
  e.labelKelvra = name + " maker label";
  e.checkText = "Install " + name + " <a>terms</a>";
  e.checkLink1 = "https://" + name + ".example/terms";
  e.legalText = name + " legal <a>EULA</a>";
  e.legalEx = "Both legal <a>EULA</a>";
  e.legalLink1 = "https://" + name + ".example/eula";
  e.legalLink2 = "https://" + name + ".example/privacy";
  return e;
}

TEST(OfferFrameContent, WelcomeTakesTheFirstOffersTitleAndLegalLinks) {
  const TWelcomeLan one = welcomeEntry("one");
  const TWelcomeLan two = welcomeEntry("two");
  OfferRecord first, second;
  second.checkYes = true;

  const WelcomeFrameContent alone =
      welcomeFrameContent(TCommonStyle{}, TWelcomeStyle{}, one, first, nullptr, nullptr, true);
  ASSERT_EQ(alone.offers.size(), 1u);
  EXPECT_EQ(alone.title, "one maker label");
  EXPECT_EQ(alone.legal.text, one.legalText);
  EXPECT_EQ(alone.offers[0].line.link1, "https://one.example/terms");
  // tickedAtStart follows the record's checkYes: false here, true for the second record below.
  EXPECT_FALSE(alone.offers[0].tickedAtStart);

  const WelcomeFrameContent pair =
      welcomeFrameContent(TCommonStyle{}, TWelcomeStyle{}, one, first, &two, &second, false);
  ASSERT_EQ(pair.offers.size(), 2u);
  EXPECT_EQ(pair.title, "one label");
  EXPECT_EQ(pair.offers[1].line.text, two.checkText);
  EXPECT_TRUE(pair.offers[1].tickedAtStart);
  // With two offers, the legal text switches to legalEx, but both links still come from the first
  // entry.
  EXPECT_EQ(pair.legal.text, "Both legal <a>EULA</a>");
  EXPECT_EQ(pair.legal.link1, "https://one.example/eula") << "legal_ex keeps offer 1's links";
  EXPECT_EQ(pair.legal.link2, "https://one.example/privacy");
}

TEST(OfferFrameContent, ASingleOfferPageWritesItsChoiceIntoTheRecord) {
  TSingleLan entry;
  entry.labelKelvra = "Recommended";
  entry.title = "Clipwise";
  entry.bullets = {"a", "b", "c", "d", "e", "f", "g"};
  entry.checkText = "Yes, install Clipwise";
  entry.noText = "No, thanks";
  entry.yesButtonText = "Install";
  entry.noButtonText = "Skip";
  TSingleStyle style;
  style.firstBulletFont.size = -14;
  style.secondBulletFont.size = -11;
  OfferRecord record;
  // Bullet style 2 selects secondBulletFont, so its -11 becomes pixel size 11.
  record.bulletStyle = 2;

  const SingleOfferContent content =
      singleOfferContent(TCommonStyle{}, style, entry, record, true, "Close");
  EXPECT_EQ(content.page.tag, "Recommended");
  EXPECT_EQ(content.bulletFont.pixelSize, 11) << "bullet style 2 takes the second font";

  QWidget host;
  host.resize(800, 560);
  OfferPageCallbacks callbacks;
  callbacks.flagsChanged = flagsIntoRecords({&record});
  SingleOfferFrame frame(content, callbacks, &host);
  // Before the reader chooses, the next button shows noButtonText.
  EXPECT_EQ(frame.nextButton()->text(), QStringLiteral("Skip")) << "before any choice";
  // Index 5 is the sixth of the seven bullets, so every bullet line is shown.
  EXPECT_FALSE(frame.bulletLine(5)->isHidden());
  frame.chooseYes();
  // The flags reach the record only through the flagsChanged callback, which is bound to this
  // record.
  frame.pressNext();
  EXPECT_TRUE(record.picked);
  EXPECT_TRUE(record.install);
}

TEST(OfferFrameContent, ATwoOfferPageWritesEachSideIntoItsRecord) {
  TComboLan left, right;
  left.title = "Clipwise";
  left.yesButtonText = "Install";
  right.title = "Tidy Disk";
  OfferRecord leftRecord, rightRecord;
  // Both flags start true so the test can show the page overwrites them instead of leaving them as
  // they were.
  rightRecord.picked = rightRecord.install = true;  // the page decides anew
  const TwoOfferContent content =
      twoOfferContent(TCommonStyle{}, TComboStyle{}, left, leftRecord, right, true, "Close");
  QWidget host;
  OfferPageCallbacks callbacks;
  callbacks.flagsChanged = flagsIntoRecords({&leftRecord, &rightRecord});
  TwoOfferFrame frame(content, callbacks, &host);
  EXPECT_EQ(frame.nextButton()->text(), QStringLiteral("Install"));
  // The right product box is clicked before the yes choice, and afterwards the right record is
  // expected to hold both flags false while the left one holds both true.
  frame.productBox(TwoOfferFrame::kRight)->click();
  frame.chooseYes();
  frame.pressNext();
  EXPECT_TRUE(leftRecord.picked && leftRecord.install);
  EXPECT_FALSE(rightRecord.picked || rightRecord.install);
}

}  // namespace
}  // namespace kvr
