/*
 * Lays out two offers side by side, each in a panel whose widgets sit in a Parts struct, and
 * places both sides from one two-offer layout. Each panel's product box ties into the shared
 * Yes/No choice. "Yes" with neither box ticked ticks both (afterYes). Unticking both withdraws the
 * choice (productToggled). An offer counts as chosen only when "Yes" stands and its box is ticked
 * (offerChosen). Each side's legal links open through the base openLink with that side's own legal
 * entry. setPictures updates one side's pictures and lays the page out again.
 */
#include "ui/offer_frames/two_offer_frame.h"

#include <algorithm>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "ui/offer_frames/offer_frame_parts.h"
#include "ui/offer_frames/offer_link_label.h"
#include "ui/offer_frames/qt_offer_measure.h"

namespace kvr {
namespace {

// Without the style's panel picture a panel is a frame in the page's own colour, its border
// drawn darker on a light page and lighter on a dark one.
QString panelFallbackStyle(std::uint32_t pageRgb) {
  // The alpha byte is masked off. A page with lightness above 128 counts as light. For example, a
  // white page (lightness 255) gets darker(125), which gives #cccccc, and a black page gets a
  // lighter border.
  const QColor page = QColor::fromRgb(pageRgb & 0xFFFFFFu);
  const QColor border = page.lightness() > 128 ? page.darker(125) : page.lighter(160);
  return QStringLiteral(
             "QLabel#offerPanel{background-color:%1;border:1px solid %2;border-radius:10px;}")
      .arg(page.name(), border.name());
}

}  // namespace

TwoOfferFrame::TwoOfferFrame(const TwoOfferContent& content, OfferPageCallbacks callbacks,
                             QWidget* parent)
    : OfferPageFrame(content.page, 2, std::move(callbacks), parent), content_(content) {
  // Both sides must be built before the lambdas below, since those lambdas use the legal labels
  // that build creates.
  build(left_, content_.left);
  build(right_, content_.right);
  left_.legal->setOnLinkItem([this](int item) { openLink(content_.left.legal, item); });
  right_.legal->setOnLinkItem([this](int item) { openLink(content_.right.legal, item); });

  setTabOrder(left_.box, right_.box);
  setTabOrder(right_.box, yesChoice());
  setTabOrder(yesChoice(), yesLine());
  setTabOrder(yesLine(), noChoice());
  setTabOrder(noChoice(), nextButton());
  setTabOrder(nextButton(), left_.legal);
  setTabOrder(left_.legal, right_.legal);
  setTabOrder(right_.legal, closeButton());

  layoutContent();
  if (content_.page.yesAtStart) chooseYes();
}

void TwoOfferFrame::build(Parts& parts, const OfferSide& offer) {
  parts.panel = new OfferPictureLabel(this);
  parts.panel->setObjectName(QStringLiteral("offerPanel"));
  // If the style's panel picture can be drawn, the label is made transparent and borderless.
  // Otherwise the fallback frame is drawn in the page's top colour.
  parts.panel->setBackground(content_.panelPictures, content_.panelSlices);
  parts.panel->setStyleSheet(
      parts.panel->drawsPicture()
          ? QStringLiteral("QLabel#offerPanel{background:transparent;border:none;}")
          : panelFallbackStyle(content_.page.topRgb));
  parts.image = new QLabel(parts.panel);
  parts.icon = new QLabel(parts.panel);
  // The image, icon, title, bullets and box are children of the panel.
  parts.title = plainOfferLabel(offer.title, content_.titleFont, parts.panel);
  const QPixmap tick = bulletMarkPixmap(content_.bulletCheck, devicePixelRatioF());
  const int shown = std::min(static_cast<int>(offer.bullets.size()), kMaxBullets);
  for (int i = 0; i < kMaxBullets; ++i) {
    parts.bullets[static_cast<std::size_t>(i)] =
        plainOfferLabel(i < shown ? offer.bullets[static_cast<std::size_t>(i)] : std::string(),
                        content_.bulletFont, parts.panel);
    auto* mark = new QLabel(parts.panel);
    mark->setPixmap(tick);
    parts.marks[static_cast<std::size_t>(i)] = mark;
  }
  parts.box = new OfferCheckMark(parts.panel);
  parts.box->setPictures(content_.productOn, content_.productOff);
  // The box is ticked before the toggled signal is connected, so this first tick does not reach
  // productToggled.
  parts.box->setChecked(true);
  parts.box->setAccessibleName(QString::fromStdString(offer.title));
  connect(parts.box, &QCheckBox::toggled, this, [this] { productToggled(); });
  // Unlike the other parts, the legal line is a child of the frame itself, not of the panel.
  parts.legal = new OfferLinkLabel(this);
  parts.legal->setLinkedText(offer.legal.text, content_.legalFont);
  parts.image->setPixmap(offerPixmap(offer.image));
  parts.icon->setPixmap(offerPixmap(offer.icon));
}

void TwoOfferFrame::setPictures(Side side, const OfferPictureBytes& image,
                                const OfferPictureBytes& icon) {
  OfferSide& offer = side == kLeft ? content_.left : content_.right;
  Parts& p = side == kLeft ? left_ : right_;
  offer.image = image;
  offer.icon = icon;
  p.image->setPixmap(offerPixmap(image));
  p.icon->setPixmap(offerPixmap(icon));
  layoutContent();
}

void TwoOfferFrame::layoutSide(Parts& p, const OfferPanelLayout& layout) {
  place(*p.panel, layout.panel);
  place(*p.box, layout.box);
  place(*p.image, layout.image);
  place(*p.icon, layout.icon);
  placeText(*p.title, layout.title);
  const int shown = static_cast<int>(layout.bullets.lines.size());
  for (int i = 0; i < kMaxBullets; ++i) {
    QLabel* line = p.bullets[static_cast<std::size_t>(i)];
    QLabel* mark = p.marks[static_cast<std::size_t>(i)];
    line->setVisible(i < shown);
    mark->setVisible(i < shown);
    if (i >= shown) continue;
    placeText(*line, layout.bullets.lines[static_cast<std::size_t>(i)]);
    place(*mark, layout.bullets.marks[static_cast<std::size_t>(i)]);
  }
  placeText(*p.legal, layout.legal);
}

void TwoOfferFrame::layoutContent() {
  // right_.legal stays null until build(right_) is nearly done, so any layout request made before
  // both sides exist returns early.
  if (!right_.legal) return;  // still being built
  const TwoOfferLayout layout = layoutTwoOfferPage(content_, pageSize(), QtOfferMeasure(*this));
  layoutSide(left_, layout.left);
  layoutSide(right_, layout.right);
  applyCommonLayout(layout.tag, layout.choice, layout.clamped);
}

void TwoOfferFrame::focusFirstControl() {
  // Focus starts at the left box, which heads the tab chain set up in the constructor.
  left_.box->setFocus(Qt::OtherFocusReason);
}

void TwoOfferFrame::afterYes() {
  // Ticking the left box fires productToggled while the right box is still unticked. It finds one
  // box ticked, so the choice is not cleared in between.
  if (!left_.box->isChecked() && !right_.box->isChecked()) {
    left_.box->setChecked(true);
    right_.box->setChecked(true);
  }
}

void TwoOfferFrame::productToggled() {
  // Unticking both boxes withdraws the choice; ticking them again does not restore it.
  if (!left_.box->isChecked() && !right_.box->isChecked()) clearChoice();
}

bool TwoOfferFrame::offerChosen(int offer, bool yes) const {
  // Offer 0 (kLeft) reads the left box, and any other number reads the right box. A "No" answer
  // chooses neither offer.
  return yes && (offer == kLeft ? left_.box : right_.box)->isChecked();
}

}  // namespace kvr
