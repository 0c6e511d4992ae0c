/*
 * Builds the one-offer page's labels once and then moves them into place from a layout computed
 * for the current page size. The constructor makes all six bullet lines and tick marks up front,
 * leaving a line's text empty where the offer has no bullet for it, so layoutContent only moves
 * widgets and shows or hides them. setPictures stores late pictures in the frame's own copy of the
 * content and lays out again. The base class handles the tag, the choice, clamping and the shared
 * buttons through applyCommonLayout.
 */
#include "ui/offer_frames/single_offer_frame.h"

#include <algorithm>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "ui/offer_frames/offer_frame_parts.h"
#include "ui/offer_frames/offer_link_label.h"
#include "ui/offer_frames/qt_offer_measure.h"

namespace kvr {

SingleOfferFrame::SingleOfferFrame(const SingleOfferContent& content, OfferPageCallbacks callbacks,
                                   QWidget* parent)
    : OfferPageFrame(content.page, 1, std::move(callbacks), parent), content_(content) {
  icon_ = new QLabel(this);
  image_ = new QLabel(this);
  title_ = plainOfferLabel(content_.offer.title, content_.titleFont, this);
  subtitle_ = plainOfferLabel(content_.subtitle, content_.subtitleFont, this);
  const QPixmap tick = bulletMarkPixmap(content_.bulletCheck, devicePixelRatioF());
  // Bullets beyond kMaxBullets are dropped. For example, 8 bullets show 6, while 2 bullets leave
  // labels 2 to 5 with empty text.
  const int shownBullets = std::min(static_cast<int>(content_.offer.bullets.size()), kMaxBullets);
  for (int i = 0; i < kMaxBullets; ++i) {
    bullets_[static_cast<std::size_t>(i)] = plainOfferLabel(
        i < shownBullets ? content_.offer.bullets[static_cast<std::size_t>(i)] : std::string(),
        content_.bulletFont, this);
    auto* mark = new QLabel(this);
    mark->setPixmap(tick);
    marks_[static_cast<std::size_t>(i)] = mark;
  }
  // This also runs the first layout, because marks_ is already full here and the guard in
  // layoutContent lets it through.
  setPictures(content_.offer.image, content_.offer.icon);

  // Tab order: the choice, its lines' links, Next, then the close button.
  setTabOrder(yesChoice(), yesLine());
  setTabOrder(yesLine(), noChoice());
  setTabOrder(noChoice(), nextButton());
  setTabOrder(nextButton(), closeButton());

  layoutContent();
  // The "Yes" choice is made only after the widgets are placed.
  if (content_.page.yesAtStart) chooseYes();
}

void SingleOfferFrame::setPictures(const OfferPictureBytes& image, const OfferPictureBytes& icon) {
  content_.offer.image = image;
  content_.offer.icon = icon;
  image_->setPixmap(offerPixmap(image));
  icon_->setPixmap(offerPixmap(icon));
  layoutContent();
}

void SingleOfferFrame::layoutContent() {
  if (!marks_.back()) return;  // still being built
  const SingleOfferLayout layout =
      layoutSingleOfferPage(content_, pageSize(), QtOfferMeasure(*this));
  place(*image_, layout.image);
  place(*icon_, layout.icon);
  placeText(*title_, layout.title);
  subtitle_->setVisible(layout.subtitleShown);
  if (layout.subtitleShown) placeText(*subtitle_, layout.subtitle);
  // The layout's line count, not the content's, decides which line-and-mark pairs show. For
  // example, 3 lines show pairs 0 to 2 and hide 3 to 5.
  const int shown = static_cast<int>(layout.bullets.lines.size());
  for (int i = 0; i < kMaxBullets; ++i) {
    QLabel* line = bullets_[static_cast<std::size_t>(i)];
    QLabel* mark = marks_[static_cast<std::size_t>(i)];
    line->setVisible(i < shown);
    mark->setVisible(i < shown);
    if (i >= shown) continue;
    placeText(*line, layout.bullets.lines[static_cast<std::size_t>(i)]);
    place(*mark, layout.bullets.marks[static_cast<std::size_t>(i)]);
  }
  // The tag, the Yes/No choice and the list of clamped controls go to the base frame's shared
  // layout code.
  applyCommonLayout(layout.tag, layout.choice, layout.clamped);
}

}  // namespace kvr
