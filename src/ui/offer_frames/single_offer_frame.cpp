#include "ui/offer_frames/single_offer_frame.h"

#include <algorithm>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "ui/offer_frames/offer_frame_parts.h"
#include "ui/offer_frames/offer_link_label.h"

namespace kvr {

SingleOfferFrame::SingleOfferFrame(const SingleOfferContent& content, OfferPageCallbacks callbacks,
                                   QWidget* parent)
    : OfferPageFrame(content.page, 1, std::move(callbacks), parent), content_(content) {
  icon_ = new QLabel(this);
  image_ = new QLabel(this);
  title_ = plainOfferLabel(content_.offer.title, content_.titleFont, this);
  subtitle_ = plainOfferLabel(content_.subtitle, content_.subtitleFont, this);
  const QPixmap tick = bulletMarkPixmap(content_.bulletCheck, devicePixelRatioF());
  const int shownBullets = std::min(static_cast<int>(content_.offer.bullets.size()), kMaxBullets);
  for (int i = 0; i < kMaxBullets; ++i) {
    bullets_[static_cast<std::size_t>(i)] = plainOfferLabel(
        i < shownBullets ? content_.offer.bullets[static_cast<std::size_t>(i)] : std::string(),
        content_.bulletFont, this);
    auto* mark = new QLabel(this);
    mark->setPixmap(tick);
    marks_[static_cast<std::size_t>(i)] = mark;
  }
  setPictures(content_.offer.image, content_.offer.icon);

  // Tab order: the choice, its lines' links, Next, then the close button.
  setTabOrder(yesChoice(), yesLine());
  setTabOrder(yesLine(), noChoice());
  setTabOrder(noChoice(), nextButton());
  setTabOrder(nextButton(), closeButton());

  layoutContent();
  if (content_.page.yesAtStart) chooseYes();
}

void SingleOfferFrame::setPictures(const OfferPictureBytes& image, const OfferPictureBytes& icon) {
  content_.offer.image = image;
  content_.offer.icon = icon;
  image_->setPixmap(offerPixmap(image));
  icon_->setPixmap(offerPixmap(icon));
  image_->adjustSize();
  icon_->adjustSize();
  layoutContent();
}

void SingleOfferFrame::layoutContent() {
  const SingleOfferContent& c = content_;
  // Title, wrapping when wider than its place; with a subtitle it then ends above it.
  title_->move(c.titlePos.left, c.titlePos.top);
  title_->setWordWrap(false);
  title_->adjustSize();
  if (c.titlePos.width > 0 && title_->width() > c.titlePos.width) {
    title_->setWordWrap(true);
    title_->resize(c.titlePos.width, title_->heightForWidth(c.titlePos.width));
    if (!c.subtitle.empty())
      title_->move(c.titlePos.left, c.subtitlePos.top - title_->height() - 6);
  }
  subtitle_->setVisible(!c.subtitle.empty());
  subtitle_->setWordWrap(c.subtitlePos.width > 0);
  subtitle_->move(c.subtitlePos.left, c.subtitlePos.top);
  if (c.subtitlePos.width > 0)
    subtitle_->resize(c.subtitlePos.width, subtitle_->heightForWidth(c.subtitlePos.width));
  else
    subtitle_->adjustSize();

  // The icon stands centred on the title (and subtitle).
  const int titleTop = title_->y();
  const int textBottom =
      c.subtitle.empty() ? title_->geometry().bottom() + 1 : subtitle_->geometry().bottom() + 1;
  icon_->move(c.iconPos.left, titleTop + (textBottom - titleTop - icon_->height()) / 2);
  image_->move(c.imagePos.left, c.imagePos.top);

  const int shown = std::min(static_cast<int>(c.offer.bullets.size()), kMaxBullets);
  layoutBullets(bullets_.data(), marks_.data(), shown, kMaxBullets, c.bulletPos,
                c.bulletCheckPos.left, c.bulletSpacing, c.bulletPos.width > 0);
  layoutChoice();
}

}  // namespace kvr
