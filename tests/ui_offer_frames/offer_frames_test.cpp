// The offer frames turn choices into flags and callbacks: the welcome panel's check boxes, the
// one-offer page's Yes/No and Next, the two-offer page's product boxes; links open only http and
// https addresses; every acting control has a name; the keys work.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/artwork/artwork.h"
#include "ui/offer_frames/offer_link_label.h"
#include "ui/offer_frames/single_offer_frame.h"
#include "ui/offer_frames/two_offer_frame.h"
#include "ui/offer_frames/welcome_frame.h"

namespace kvr {
namespace {

// Everything the frames hand back, in order.
struct Recorder {
  // Callback names land here in call order, and tests compare the whole vector, so an extra or
  // reordered call fails a check.
  std::vector<std::string> events;
  // Addresses handed to openLink, in order; a refused link leaves no entry.
  std::vector<std::string> opened;
  // One slot per offer index; at() makes an offer index other than 0 or 1 throw rather than write
  // past the vector.
  std::vector<OfferFlags> flags = std::vector<OfferFlags>(2);

  // Every lambda captures this, so the Recorder must outlive the frame holding them; each test
  // declares it before the frame, so it is destroyed after it.
  OfferPageCallbacks page() {
    OfferPageCallbacks c;
    c.beforeNext = [this] { events.push_back("beforeNext"); };
    c.next = [this](bool yes) { events.push_back(yes ? "next(yes)" : "next(no)"); };
    c.close = [this] { events.push_back("close"); };
    c.openLink = [this](const std::string& url) { opened.push_back(url); };
    c.flagsChanged = [this](int offer, OfferFlags f) { flags.at(offer) = f; };
    return c;
  }
  // Positional braces: the first lambda fills the link-opening member and the second the flags
  // member, so they must follow the declared order of WelcomeFrameCallbacks.
  WelcomeFrameCallbacks welcome() {
    return {[this](const std::string& url) { opened.push_back(url); },
            [this](int offer, OfferFlags f) { flags.at(offer) = f; }};
  }
};

// The two flag values most checks compare against; a mixed value such as {true, false} is written
// inline where a test needs it.
const OfferFlags kNone{false, false};
const OfferFlags kBoth{true, true};

// A parent shown on screen and active, so that focus and keys work.
struct Host {
  QWidget window;
  // The window is shown and made active so that setFocus and QTest key clicks reach the child
  // under the offscreen platform.
  Host() {
    window.resize(800, 560);
    window.show();
    QApplication::setActiveWindow(&window);
  }
};

// The yes line has two link items: "<a>EULA</a>" becomes #0 and maps to the https address, and
// "<a>Privacy</a>" becomes #1 and maps to the file: address. The link tests rely on that pairing.
OfferPageCommon pageCommon(bool yesAtStart = false) {
  OfferPageCommon c;
  c.width = 800;
  c.height = 560;
  c.tag = "Recommended";
  c.yesLine = {"Yes, install Clipwise and accept its <a>EULA</a> and <a>Privacy</a>",
               "https://clipwise.example/eula", "file:///etc/passwd"};
  c.noLine = "No, thanks";
  c.yesButtonText = "Accept";
  c.noButtonText = "Decline";
  c.yesAtStart = yesAtStart;
  c.checkYes = {400, 40, 0, 500};
  c.checkNo = {8, 40, 0, 500};
  c.nextButton = {480, 0, 40, 0, 120, 300};
  return c;
}

// With bullets = 4 the offer gets "Bullet 1" to "Bullet 4"; any bullet slots the frame has beyond
// that count are expected to stay hidden.
SingleOfferContent singleContent(int bullets, bool yesAtStart = false) {
  SingleOfferContent s;
  s.page = pageCommon(yesAtStart);
  s.offer.title = "Clipwise";
  for (int i = 0; i < bullets; ++i) s.offer.bullets.push_back("Bullet " + std::to_string(i + 1));
  s.titlePos = {60, 100, 0, 300};
  s.bulletPos = {160, 100, 0, 500};
  s.bulletSpacing = 6;
  return s;
}

// The left legal line has one address and an empty second, while the right has an http and an
// https address, so link #1 on the right resolves to the https privacy address.
TwoOfferContent twoContent() {
  TwoOfferContent t;
  t.page = pageCommon();
  t.left.title = "Clipwise";
  t.right.title = "Tidy Disk";
  t.left.legal = {"By installing you accept the <a>EULA</a>", "https://clipwise.example/eula", ""};
  t.right.legal = {"Tidy Disk <a>EULA</a> and <a>Privacy</a>", "http://tidy.example/eula",
                   "https://tidy.example/privacy"};
  t.leftPanel = {50, 40, 300, 340};
  t.rightPanel = {50, 420, 300, 340};
  return t;
}

// Clicks a line label on its first characters, which are plain text in every fixture.
void clickPlainPart(QLabel* label) {
  // x = 3 lands on the opening characters, which are never a link here, so the click counts as a
  // choice rather than a link activation; y is the vertical middle.
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, label->height() / 2));
}

// Hidden buttons are skipped because frames keep unused controls, such as the second welcome box,
// hidden. The class name in the message identifies the unnamed control.
void expectEveryActingControlNamed(QWidget& frame) {
  for (QAbstractButton* button : frame.findChildren<QAbstractButton*>()) {
    if (button->isHidden()) continue;
    EXPECT_FALSE(button->accessibleName().isEmpty()) << button->metaObject()->className();
  }
}

// Each case covers one parse rule. Upper-case <A> is still a link and is numbered #1 after the
// first. Other tags are escaped, an unclosed <a> stays literal text, and <abbr> is not mistaken
// for <a>. An <a> with attributes becomes link #0 with its href dropped.
TEST(OfferLineText, OnlyLinkItemsBecomeMarkupAndTheyAreNumberedInOrder) {
  struct Case {
    std::string text;
    std::string html;   // part of the rich text that must appear
    std::string plain;  // the accessible name
  } cases[] = {
      {"Install <a>Clipwise</a> and <A>Tidy</A>", "<a href=\"#1\"", "Install Clipwise and Tidy"},
      {"<img src=\"/etc/x.png\"><b>bold</b>", "&lt;img src=&quot;/etc/x.png&quot;&gt;&lt;b&gt;",
       "<img src=\"/etc/x.png\"><b>bold</b>"},
      {"Never ends <a>item", "Never ends &lt;a&gt;item", "Never ends <a>item"},
      {"<abbr>not a link</abbr>", "&lt;abbr&gt;", "<abbr>not a link</abbr>"},
      {"<a href='x'>old form</a>", "<a href=\"#0\"", "old form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QString html = offerLineHtml(c.text, OfferFont{});
    EXPECT_TRUE(html.contains(QString::fromStdString(c.html))) << html.toStdString();
    // Whatever the input, no live image tag may reach the rich text, since an image source would
    // load a local file.
    EXPECT_FALSE(html.contains(QStringLiteral("<img"))) << html.toStdString();
    // The plain form drops only the link tags it turned into markup; escaped tags stay as typed.
    EXPECT_EQ(offerLinePlain(c.text).toStdString(), c.plain);
  }
}

TEST(OfferLinks, OnlyHttpAndHttpsAddressesAreOpened) {
  Host host;
  Recorder got;
  SingleOfferFrame frame(singleContent(0), got.page(), &host.window);
  // Signals are emitted directly so no click geometry is involved. #2 has no item, so it must be
  // ignored without opening anything.
  emit frame.yesLine()->linkActivated(QStringLiteral("#0"));  // https
  emit frame.yesLine()->linkActivated(QStringLiteral("#1"));  // file:
  emit frame.yesLine()->linkActivated(QStringLiteral("#2"));  // no such item
  EXPECT_EQ(got.opened, (std::vector<std::string>{"https://clipwise.example/eula"}));
  EXPECT_FALSE(frame.yesChosen()) << "a link click is no choice";

  // The same Recorder serves both frames; opened is cleared so only the two-offer calls are
  // compared, in emit order: right then left.
  TwoOfferFrame two(twoContent(), got.page(), &host.window);
  got.opened.clear();
  emit two.legalLine(TwoOfferFrame::kRight)->linkActivated(QStringLiteral("#1"));
  emit two.legalLine(TwoOfferFrame::kLeft)->linkActivated(QStringLiteral("#0"));
  EXPECT_EQ(got.opened, (std::vector<std::string>{"https://tidy.example/privacy",
                                                  "https://clipwise.example/eula"}));
}

TEST(WelcomeFrame, ShowsOneOrTwoOffersAndTicksTheOnesThatAskForIt) {
  // A fresh Host per count keeps one iteration's frame from surviving into the next.
  for (int count : {1, 2}) {
    SCOPED_TRACE(count);
    Host host;
    Recorder got;
    WelcomeFrameContent content;
    content.title = "Recommended";
    content.panelHeight = 120;
    content.lineSpacing = 6;
    content.leftOffset = 30;
    content.offers.push_back({{"Install Clipwise <a>terms</a>", "https://c.example/t", ""}, false});
    // The second offer's trailing true is what asks for the tick.
    if (count == 2) content.offers.push_back({{"Install Tidy Disk", "", ""}, true});
    content.legal = {"By ticking you accept the <a>EULA</a>", "https://c.example/eula", ""};
    // The frame is expected to size this parent panel to panelHeight, 120.
    QWidget panel(&host.window);  // the Main page's panel, sized by the panel style
    WelcomeFrame frame(content, got.welcome(), &panel);

    EXPECT_EQ(frame.offerCount(), count);
    EXPECT_FALSE(frame.checkBox(0)->isHidden());
    EXPECT_EQ(frame.checkBox(1)->isHidden(), count == 1);
    EXPECT_EQ(frame.offerLine(1)->isHidden(), count == 1);
    EXPECT_EQ(frame.flags(0), kNone);
    // The asked-for tick must reach flagsChanged during construction, before any user action; with
    // one offer, slot 1 is never written.
    EXPECT_EQ(got.flags[1], count == 2 ? kBoth : kNone) << "asked-for tick reported at once";
    // The accessible name is the plain form of the line, so "<a>terms</a>" reads as "terms".
    EXPECT_EQ(frame.checkBox(0)->accessibleName(), QStringLiteral("Install Clipwise terms"));
    EXPECT_EQ(frame.height(), 120);
    EXPECT_EQ(panel.height(), 120);
    expectEveryActingControlNamed(frame);
  }
}

TEST(WelcomeFrame, BoxLineAndSpaceToggleTheFlagsAndARefreshKeepsTheTicks) {
  Host host;
  Recorder got;
  WelcomeFrameContent content;
  content.offers.push_back({{"Install Clipwise <a>terms</a>", "https://c.example/t", ""}, true});
  content.legal = {"Legal <a>EULA</a>", "https://c.example/eula", ""};
  WelcomeFrame frame(content, got.welcome(), &host.window);
  // The offer asked for a tick, so both flags start set and the first toggle below clears them.
  ASSERT_EQ(frame.flags(0), kBoth);

  // Clicking the label's text toggles the box like clicking the box itself: ticked becomes
  // unticked and kNone is reported.
  clickPlainPart(frame.offerLine(0));
  EXPECT_FALSE(frame.checkBox(0)->isChecked());
  EXPECT_EQ(got.flags[0], kNone);

  frame.checkBox(0)->setFocus();
  // Two Space presses on the focused box toggle back to kBoth and then to kNone again.
  QTest::keyClick(frame.checkBox(0), Qt::Key_Space);
  EXPECT_EQ(got.flags[0], kBoth);
  QTest::keyClick(frame.checkBox(0), Qt::Key_Space);
  EXPECT_EQ(got.flags[0], kNone);

  // Link activations open addresses from the offer line and the legal line in turn, and must leave
  // the tick where it was.
  emit frame.offerLine(0)->linkActivated(QStringLiteral("#0"));
  emit frame.legalLine()->linkActivated(QStringLiteral("#0"));
  EXPECT_EQ(got.opened,
            (std::vector<std::string>{"https://c.example/t", "https://c.example/eula"}));
  EXPECT_FALSE(frame.checkBox(0)->isChecked()) << "a link click toggles nothing";

  // Another language: new texts, the user's untick stays.
  content.offers[0].line.text = "Clipwise installieren";
  // refresh swaps in new texts but keeps the user's tick state instead of reapplying the offer's
  // asked-for tick; the accessible name follows the new text.
  frame.refresh(content);
  EXPECT_FALSE(frame.checkBox(0)->isChecked());
  EXPECT_EQ(frame.flags(0), kNone);
  EXPECT_EQ(frame.checkBox(0)->accessibleName(), QStringLiteral("Clipwise installieren"));
}

TEST(SingleOfferFrame, NextWaitsForAChoiceAndHandsItOn) {
  Host host;
  Recorder got;
  SingleOfferFrame frame(singleContent(4), got.page(), &host.window);
  frame.show();
  // Next stays disabled until a pick exists, and Return on the frame must not go around that.
  EXPECT_FALSE(frame.nextButton()->isEnabled());
  frame.setFocus();
  QTest::keyClick(&frame, Qt::Key_Return);
  EXPECT_TRUE(got.events.empty()) << "Enter leaves no page without a choice";

  // A click on the no mark picks No and relabels Next with noButtonText. Clicking a line label
  // also picks, and the yes and no picks exclude each other.
  QTest::mouseClick(frame.noChoice(), Qt::LeftButton);
  EXPECT_TRUE(frame.noChosen());
  EXPECT_TRUE(frame.nextButton()->isEnabled());
  EXPECT_EQ(frame.nextButton()->text(), QStringLiteral("Decline"));
  clickPlainPart(frame.yesLine());
  EXPECT_TRUE(frame.yesChosen());
  EXPECT_FALSE(frame.noChosen());
  EXPECT_EQ(frame.nextButton()->text(), QStringLiteral("Accept"));
  clickPlainPart(frame.noLine());
  ASSERT_TRUE(frame.noChosen());

  // Next reports beforeNext first and then next(no), records no flags for a No, and hides the
  // frame; close does not hide it.
  QTest::mouseClick(frame.nextButton(), Qt::LeftButton);
  EXPECT_EQ(got.events, (std::vector<std::string>{"beforeNext", "next(no)"}));
  EXPECT_EQ(frame.flags(0), kNone);
  EXPECT_TRUE(frame.isHidden());
}

TEST(SingleOfferFrame, YesAtStartEnterAcceptsAndOnlyTheGivenBulletsShow) {
  Host host;
  Recorder got;
  SingleOfferFrame frame(singleContent(4, /*yesAtStart=*/true), got.page(), &host.window);
  frame.show();
  // Only the first four slots of kMaxBullets show, both text and mark.
  for (int i = 0; i < SingleOfferFrame::kMaxBullets; ++i) {
    EXPECT_EQ(frame.bulletLine(i)->isVisible(), i < 4) << i;
    EXPECT_EQ(frame.bulletMark(i)->isVisible(), i < 4) << i;
  }
  // yesAtStart makes the Yes pick at construction, so Next is already enabled and labelled with
  // yesButtonText.
  EXPECT_TRUE(frame.yesChosen());
  EXPECT_TRUE(frame.nextButton()->isEnabled());
  EXPECT_EQ(frame.nextButton()->text(), QStringLiteral("Accept"));
  // The accessible name is the plain yes line, with the link tags removed.
  EXPECT_EQ(frame.yesChoice()->accessibleName(),
            QStringLiteral("Yes, install Clipwise and accept its EULA and Privacy"));
  expectEveryActingControlNamed(frame);

  frame.setFocus();
  // Key_Enter (the keypad key) triggers Next just as Return does.
  QTest::keyClick(&frame, Qt::Key_Enter);
  EXPECT_EQ(got.events, (std::vector<std::string>{"beforeNext", "next(yes)"}));
  EXPECT_EQ(got.flags[0], kBoth);
}

TEST(SingleOfferFrame, TabWalksTheChoiceNextAndClose) {
  Host host;
  Recorder got;
  SingleOfferFrame frame(singleContent(2, /*yesAtStart=*/true), got.page(), &host.window);
  frame.show();
  frame.yesChoice()->setFocus();
  std::vector<QWidget*> order;
  // Six Tab presses are recorded starting from the yes mark, so the walk must pass no, Next and
  // close within six steps.
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget());
  }
  // An absent widget gets position order.size(), so the last check proves close was reached and
  // the first two cannot pass by both being absent.
  auto position = [&](QWidget* w) {
    return std::find(order.begin(), order.end(), w) - order.begin();
  };
  EXPECT_LT(position(frame.noChoice()), position(frame.nextButton()));
  EXPECT_LT(position(frame.nextButton()), position(frame.closeButton()));
  EXPECT_LT(position(frame.closeButton()), static_cast<long>(order.size()));

  // Enter on the focused close button is the close request, not "Next".
  frame.closeButton()->setFocus();
  // Return on the focused close button fires close alone: no beforeNext and no next.
  QTest::keyClick(frame.closeButton(), Qt::Key_Return);
  EXPECT_EQ(got.events, (std::vector<std::string>{"close"}));
}

TEST(SingleOfferFrame, CloseAndEscapeRecordThePickButInstallNothing) {
  struct Case {
    bool yes;
    bool byEscape;
  } cases[] = {{true, false}, {true, true}, {false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.yes ? "yes" : "no") + (c.byEscape ? " escape" : " button"));
    Host host;
    Recorder got;
    SingleOfferFrame frame(singleContent(1, c.yes), got.page(), &host.window);
    frame.show();
    if (c.byEscape) {
      frame.setFocus();
      QTest::keyClick(&frame, Qt::Key_Escape);
    } else {
      QTest::mouseClick(frame.closeButton(), Qt::LeftButton);
    }
    EXPECT_EQ(got.events, (std::vector<std::string>{"close"}));
    EXPECT_EQ(frame.flags(0), (OfferFlags{c.yes, false}));
    // The frame stays visible after close, because the window decides what a close means.
    EXPECT_FALSE(frame.isHidden()) << "the window decides what a close means";
  }
}

TEST(TwoOfferFrame, ClearingBothProductsWithdrawsTheChoiceAndYesTicksBothAgain) {
  Host host;
  Recorder got;
  TwoOfferFrame frame(twoContent(), got.page(), &host.window);
  frame.show();
  QCheckBox* left = frame.productBox(TwoOfferFrame::kLeft);
  QCheckBox* right = frame.productBox(TwoOfferFrame::kRight);
  // Both product boxes start ticked. Yes stays standing while at least one box is ticked.
  EXPECT_TRUE(left->isChecked());
  EXPECT_TRUE(right->isChecked());
  EXPECT_EQ(left->accessibleName(), QStringLiteral("Clipwise"));
  expectEveryActingControlNamed(frame);

  QTest::mouseClick(frame.yesChoice(), Qt::LeftButton);
  ASSERT_TRUE(frame.nextButton()->isEnabled());
  QTest::mouseClick(left, Qt::LeftButton);
  EXPECT_TRUE(frame.yesChosen()) << "one product still ticked";
  QTest::mouseClick(right, Qt::LeftButton);
  // Unticking the last box withdraws the Yes pick without picking No, so Next is disabled again.
  EXPECT_FALSE(frame.yesChosen());
  EXPECT_FALSE(frame.noChosen());
  EXPECT_FALSE(frame.nextButton()->isEnabled());

  // Picking Yes through its line reticks both boxes and re-enables Next.
  clickPlainPart(frame.yesLine());
  EXPECT_TRUE(left->isChecked());
  EXPECT_TRUE(right->isChecked());
  EXPECT_TRUE(frame.nextButton()->isEnabled());
}

TEST(TwoOfferFrame, NextPicksTheTickedProductsOnlyWithYes) {
  // Each case sets which box is ticked and which choice is taken, then gives the flags each offer
  // must report after Next.
  struct Case {
    const char* name;
    bool untickRight;
    bool yes;
    OfferFlags left, right;
    const char* next;
  } cases[] = {
      {"both, yes", false, true, kBoth, kBoth, "next(yes)"},
      {"left only, yes", true, true, kBoth, kNone, "next(yes)"},
      {"both, no", false, false, kNone, kNone, "next(no)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    Recorder got;
    TwoOfferFrame frame(twoContent(), got.page(), &host.window);
    frame.show();
    if (c.untickRight) QTest::mouseClick(frame.productBox(TwoOfferFrame::kRight), Qt::LeftButton);
    QTest::mouseClick(c.yes ? frame.yesChoice() : frame.noChoice(), Qt::LeftButton);
    QTest::mouseClick(frame.nextButton(), Qt::LeftButton);
    EXPECT_EQ(got.events, (std::vector<std::string>{"beforeNext", c.next}));
    EXPECT_EQ(got.flags[0], c.left);
    EXPECT_EQ(got.flags[1], c.right);
  }
}

TEST(TwoOfferFrame, CloseRecordsThePicksWithoutInstalling) {
  Host host;
  Recorder got;
  TwoOfferFrame frame(twoContent(), got.page(), &host.window);
  frame.show();
  // The left box is unticked before Yes; close then records kNone for left and {true, false} for
  // right, installing nothing.
  QTest::mouseClick(frame.productBox(TwoOfferFrame::kLeft), Qt::LeftButton);
  QTest::mouseClick(frame.yesChoice(), Qt::LeftButton);
  QTest::mouseClick(frame.closeButton(), Qt::LeftButton);
  EXPECT_EQ(got.events, (std::vector<std::string>{"close"}));
  EXPECT_EQ(frame.flags(TwoOfferFrame::kLeft), kNone);
  EXPECT_EQ(frame.flags(TwoOfferFrame::kRight), (OfferFlags{true, false}));
}

TEST(OfferFrames, AnEntryWithoutTextsPicturesOrStyleStillWorks) {
  Host host;
  Recorder got;
  // Default-constructed content has no offers, no texts and no style.
  WelcomeFrame welcome(WelcomeFrameContent{}, got.welcome(), &host.window);
  EXPECT_EQ(welcome.offerCount(), 0);
  SingleOfferContent single;
  // Bytes that decode to no picture must not stop construction.
  single.offer.image = "not a picture";
  SingleOfferFrame one(single, got.page(), &host.window);
  // chooseNo, chooseYes and pressNext drive the frames without input events; each pressNext yields
  // beforeNext and then next with the pick.
  one.chooseNo();
  one.pressNext();
  TwoOfferFrame two(TwoOfferContent{}, got.page(), &host.window);
  two.chooseYes();
  two.pressNext();
  EXPECT_EQ(got.events,
            (std::vector<std::string>{"beforeNext", "next(no)", "beforeNext", "next(yes)"}));
}

// How a person may take a choice: with the mouse, with Space on the focused mark, or through a
// screen reader's action on it.
enum class Means { kMouse, kSpace, kAccessibleAction };

// The ASSERTs in this helper return only from take, not from the test; the checks after it then
// fail instead.
void take(QRadioButton* mark, Means means) {
  switch (means) {
    case Means::kMouse:
      QTest::mouseClick(mark, Qt::LeftButton);
      break;
    case Means::kSpace:
      mark->setFocus();
      QTest::keyClick(mark, Qt::Key_Space);
      break;
    case Means::kAccessibleAction: {
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(mark);
      ASSERT_NE(face, nullptr);
      ASSERT_NE(face->actionInterface(), nullptr);
      // Whether a mark offers toggle or only press depends on its accessible interface, so toggle
      // is used when listed and press otherwise.
      const QStringList actions = face->actionInterface()->actionNames();
      // A screen reader presses or toggles; either must take the choice.
      face->actionInterface()->doAction(actions.contains(QAccessibleActionInterface::toggleAction())
                                            ? QAccessibleActionInterface::toggleAction()
                                            : QAccessibleActionInterface::pressAction());
      break;
    }
  }
}

// 3 means × 2 picks = 6 runs; the trace numbers means 0 mouse, 1 Space, 2 screen reader.
TEST(OfferPageFrame, EveryChoiceReactsToMouseKeyboardAndScreenReaderAlike) {
  for (Means means : {Means::kMouse, Means::kSpace, Means::kAccessibleAction}) {
    for (bool yes : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(means)) + (yes ? " yes" : " no"));
      Host host;
      Recorder got;
      SingleOfferFrame frame(singleContent(1), got.page(), &host.window);
      frame.show();
      take(yes ? frame.yesChoice() : frame.noChoice(), means);
      EXPECT_EQ(frame.yesChosen(), yes);
      EXPECT_EQ(frame.noChosen(), !yes);
      EXPECT_TRUE(frame.nextButton()->isEnabled());
      EXPECT_EQ(frame.nextButton()->text(),
                yes ? QStringLiteral("Accept") : QStringLiteral("Decline"));
      // Taking the same choice again leaves it standing.
      take(yes ? frame.yesChoice() : frame.noChoice(), means);
      EXPECT_EQ(frame.yesChosen(), yes);
      EXPECT_EQ(frame.noChosen(), !yes);
      EXPECT_TRUE(frame.nextButton()->isEnabled());
    }
  }
}

TEST(OfferPageFrame, FocusStartsOnTheFirstChoiceAndTheTagIsPlainText) {
  Host host;
  Recorder got;
  SingleOfferContent content = singleContent(1);
  // The tag carries markup that must be shown as typed, never rendered.
  content.page.tag = "<b>Sponsored</b><img src=x>";
  SingleOfferFrame single(content, got.page(), &host.window);
  single.show();
  // The single-offer frame's first control is the yes mark; on the two-offer frame it is the left
  // product box.
  single.focusFirstControl();
  EXPECT_EQ(QApplication::focusWidget(), single.yesChoice());
  EXPECT_EQ(single.tagLabel()->textFormat(), Qt::PlainText);
  EXPECT_EQ(single.tagLabel()->text(), QStringLiteral("<b>Sponsored</b><img src=x>"));

  TwoOfferFrame two(twoContent(), got.page(), &host.window);
  two.show();
  two.focusFirstControl();
  EXPECT_EQ(QApplication::focusWidget(), two.productBox(TwoOfferFrame::kLeft));
}

// A style whose offsets were written as absolute places would put the decline and the legal
// lines below the window: every control a person can reach stays on the page.
TEST(OfferPageFrame, EveryReachableControlStaysOnThePage) {
  Host host;
  Recorder got;
  TwoOfferContent content = twoContent();
  content.page.width = 640;
  content.page.height = 420;
  // These offsets place controls past the 640×420 page; the frame must pull each reachable control
  // back inside.
  content.page.checkYes = {372, 16, 20, 300};
  content.page.checkNo = {394, 16, 20, 300};
  content.page.nextButton = {372, 504, 36, 120};
  content.leftPanel = {40, 16, 300, 296};
  content.rightPanel = {40, 328, 300, 296};
  content.legalPos = {350, 16, 18, 608};
  TwoOfferFrame frame(content, got.page(), &host.window);
  frame.show();
  const QRect page = frame.rect();
  int reachable = 0;
  // Only visible controls that can take focus count as reachable; labels and hidden slots are
  // skipped.
  for (QWidget* w : frame.findChildren<QWidget*>()) {
    if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus) continue;
    ++reachable;
    // Rectangles are mapped to frame coordinates so nested controls compare against the page
    // rectangle.
    const QRect r(w->mapTo(&frame, QPoint(0, 0)), w->size());
    EXPECT_TRUE(page.contains(r)) << w->metaObject()->className() << " "
                                  << w->accessibleName().toStdString() << " at " << r.y();
  }
  EXPECT_GE(reachable, 7);
  // A non-empty clampedControls list shows that the frame moved at least one control to keep it on
  // the page.
  EXPECT_FALSE(frame.clampedControls().empty());
  // The page fills the window; the design is centred in it.
  EXPECT_EQ(frame.size(), host.window.size());
  // The page is centred in the 800-wide window: (800 − 640) / 2 = 80, plus the left panel's offset
  // of 16, gives x = 96.
  EXPECT_EQ(frame.panel(TwoOfferFrame::kLeft)->x(), (800 - 640) / 2 + 16);
}

// A PNG of one colour.
std::string solidPng(int width, int height, QColor colour) {
  // The image is encoded to PNG in memory, and its bytes are returned as a std::string, the form
  // the style's picture fields take.
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

TEST(OfferPageFrame, TheStylesPicturesAreDrawnWhereItGivesThem) {
  Host host;
  Recorder got;
  TwoOfferContent content = twoContent();
  content.page.radioOn.normal = solidPng(20, 20, Qt::red);
  content.page.radioOff.normal = solidPng(20, 20, Qt::blue);
  content.page.nextPictures.normal = solidPng(30, 30, Qt::green);
  content.page.nextPictures.disabled = solidPng(30, 30, Qt::gray);
  content.page.nextFont = {14, 0x000000, 0x000000, 0x000000, 0x000000};
  content.productOn.normal = solidPng(24, 24, Qt::magenta);
  content.productOff.normal = solidPng(24, 24, Qt::cyan);
  content.panelPictures.normal = solidPng(10, 10, Qt::yellow);
  TwoOfferFrame frame(content, got.page(), &host.window);
  frame.show();
  // Taking Yes makes the yes mark show radioOn and enables Next, so Next draws its normal picture
  // rather than the disabled one.
  QTest::mouseClick(frame.yesChoice(), Qt::LeftButton);

  const QImage shot = frame.grab().toImage();
  auto colourAt = [&](QWidget* w) {
    const QPoint centre = w->mapTo(&frame, w->rect().center());
    // Positions are scaled by the grab's device pixel ratio, so the sampled pixel matches on
    // high-density screens too.
    return QColor(shot.pixel(centre * shot.devicePixelRatio()));
  };
  // A picture-drawn mark takes its picture's 20×20 size.
  EXPECT_EQ(frame.yesChoice()->size(), QSize(20, 20));
  EXPECT_EQ(colourAt(frame.yesChoice()), QColor(Qt::red));
  EXPECT_EQ(colourAt(frame.noChoice()), QColor(Qt::blue));
  EXPECT_EQ(colourAt(frame.productBox(TwoOfferFrame::kLeft)), QColor(Qt::magenta));
  const QPoint nextCorner = frame.nextButton()->mapTo(&frame, QPoint(2, 2));
  EXPECT_EQ(QColor(shot.pixel(nextCorner * shot.devicePixelRatio())), QColor(Qt::green));
  const QPoint panelCorner = frame.panel(TwoOfferFrame::kLeft)->mapTo(&frame, QPoint(3, 3));
  EXPECT_EQ(QColor(shot.pixel(panelCorner * shot.devicePixelRatio())), QColor(Qt::yellow));
}

}  // namespace
}  // namespace kvr

int main(int argc, char** argv) {
  // The platform must be chosen before QApplication is constructed; the style sheet is applied
  // before any test builds a frame.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  app.setStyleSheet(kvr::skinStyleSheet());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
