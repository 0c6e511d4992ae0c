#include "ui/offer_frames/two_offer_frame.h"

#include <algorithm>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "ui/offer_frames/offer_frame_parts.h"
#include "ui/offer_frames/offer_link_label.h"

namespace kvr {

TwoOfferFrame::TwoOfferFrame(const TwoOfferContent& content, OfferPageCallbacks callbacks,
                             QWidget* parent)
    : OfferPageFrame(content.page, 2, std::move(callbacks), parent), content_(content) {
  build(left_, content_.left, content_.leftPanel);
  build(right_, content_.right, content_.rightPanel);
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

void TwoOfferFrame::build(Parts& parts, const OfferSide& offer, const OfferPos& panelPos) {
  parts.panel = new QWidget(this);
  parts.panel->setObjectName(QStringLiteral("offerPanel"));
  parts.panel->setAttribute(Qt::WA_StyledBackground);
  parts.panel->setStyleSheet(QStringLiteral(
      "QWidget#offerPanel{background-color:#23252d;border:1px solid #33353d;border-radius:10px;}"));
  parts.panel->resize(panelPos.width, panelPos.height);
  parts.image = new QLabel(parts.panel);
  parts.icon = new QLabel(parts.panel);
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
  parts.box = new QCheckBox(parts.panel);
  parts.box->setChecked(true);
  parts.box->setAccessibleName(QString::fromStdString(offer.title));
  connect(parts.box, &QCheckBox::toggled, this, [this] { productToggled(); });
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

void TwoOfferFrame::layoutSide(Parts& p, const OfferSide& offer, const OfferPos& panelPos) {
  p.panel->setGeometry(panelPos.left, panelPos.top, panelPos.width, panelPos.height);
  const int w = p.panel->width();
  p.box->adjustSize();
  p.box->move(w - p.box->width(), 0);
  p.image->adjustSize();
  p.image->move((w - p.image->width()) / 2, content_.imagePos.top);
  p.title->adjustSize();
  p.icon->adjustSize();
  const int iconLeft = (w - p.icon->width() - p.title->width() - 6) / 2;
  p.title->move(iconLeft + p.icon->width() + 6, content_.titlePos.top);
  p.icon->move(iconLeft, p.title->y() + (p.title->height() - p.icon->height()) / 2);
  const int shown = std::min(static_cast<int>(offer.bullets.size()), kMaxBullets);
  layoutBullets(p.bullets.data(), p.marks.data(), shown, kMaxBullets, content_.bulletPos,
                content_.bulletCheckPos.left, content_.bulletSpacing, false);

  // The legal line under the panel, flush with its right edge.
  p.legal->fitWidth(std::max(40, w));
  p.legal->move(panelPos.left + w - p.legal->width(),
                panelPos.top + panelPos.height + content_.legalPos.top);
}

void TwoOfferFrame::layoutContent() {
  layoutSide(left_, content_.left, content_.leftPanel);
  layoutSide(right_, content_.right, content_.rightPanel);
  layoutChoice();
}

void TwoOfferFrame::afterYes() {
  if (!left_.box->isChecked() && !right_.box->isChecked()) {
    left_.box->setChecked(true);
    right_.box->setChecked(true);
  }
}

void TwoOfferFrame::productToggled() {
  if (!left_.box->isChecked() && !right_.box->isChecked()) clearChoice();
}

bool TwoOfferFrame::offerChosen(int offer, bool yes) const {
  return yes && (offer == kLeft ? left_.box : right_.box)->isChecked();
}

}  // namespace kvr
