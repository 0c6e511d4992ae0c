/*
 * Builds five stacked slide stages and five checkable indicator buttons, then cycles through the
 * slides with two timed objects. A QVariantAnimation drives each slide's entrance from 0 to 1, and
 * a single-shot QTimer waits out the rest of the slide's time before the next slide is shown.
 * showSlide is the one place that changes slide_: it stops both timers, sets the indicators'
 * checks and restarts the entrance. animate only moves and fades the current stage. setTexts fills
 * the titles, descriptions and pictures after construction.
 */
#include "ui/feature_carousel_view.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

#include "ui/skin.h"
#include "ui/widget_form.h"

namespace kvr {

namespace {

namespace d = design;

constexpr std::array<Art, kCarouselSlideCount> kSlideArt{Art::kSlide1, Art::kSlide2, Art::kSlide3,
                                                         Art::kSlide4, Art::kSlide5};
// Each slide needs one indicator name, so the name list and the slide count must agree.
static_assert(d::name::kIndicators.size() == kCarouselSlideCount);

QString titleStyle(int pixels) {
  return QStringLiteral("color: %1; font-size: %2px;")
      .arg(cssColour(d::colour::kTitle))
      .arg(pixels);
}

}  // namespace

FeatureCarouselView::FeatureCarouselView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FeatureCarousel"));
  setFixedSize(d::kCarousel.width, d::kCarousel.height);
  for (int n = 0; n < kCarouselSlideCount; ++n) {
    Slide& slide = slides_[static_cast<size_t>(n)];
    slide.stage = new QWidget(this);
    slide.stage->setObjectName(QStringLiteral("Slide%1").arg(n));
    slide.stage->setGeometry(0, 0, d::kCarousel.width, d::kSlideDescription.bottom());
    // The stage takes no mouse input, so presses go to the widgets beneath it, such as the
    // indicators.
    slide.stage->setAttribute(Qt::WA_TransparentForMouseEvents);
    slide.picture = new QLabel(slide.stage);
    slide.picture->setGeometry(toRect(d::kSlidePicture));
    slide.picture->setAlignment(Qt::AlignCenter);
    slide.title = new QLabel(slide.stage);
    slide.title->setObjectName(QStringLiteral("SlideTitle%1").arg(n));
    slide.title->setGeometry(toRect(d::kSlideTitle));
    slide.title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    slide.title->setStyleSheet(titleStyle(d::kSlideTitlePixels));
    slide.description = new QLabel(slide.stage);
    slide.description->setObjectName(QStringLiteral("SlideDescription%1").arg(n));
    slide.description->setGeometry(toRect(d::kSlideDescription));
    slide.description->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    slide.description->setWordWrap(true);
    slide.description->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                                         .arg(cssColour(d::colour::kSlideDescription))
                                         .arg(d::type::kSlideDescription));
    // The effect is parented to the stage; animate finds it again through graphicsEffect().
    slide.stage->setGraphicsEffect(new QGraphicsOpacityEffect(slide.stage));
    // Every stage starts hidden; showSlide makes one of them visible.
    slide.stage->hide();

    auto* indicator = new QPushButton(this);
    indicator->setObjectName(toQName(d::name::kIndicators[static_cast<size_t>(n)]));
    indicator->setProperty("kvrRole", QStringLiteral("indicator"));
    indicator->setCheckable(true);
    indicator->setAutoDefault(true);
    indicator->setGeometry(toRect(d::indicatorBox(n)));
    // Fixing the size after the geometry stops the style or a layout from resizing the dot.
    indicator->setFixedSize(indicator->size());
    // A press shows the slide at once (keyboard: the click).
    connect(indicator, &QPushButton::pressed, this, [this, n] { showSlide(n); });
    connect(indicator, &QPushButton::clicked, this, [this, n] { showSlide(n); });
    indicators_[static_cast<size_t>(n)] = indicator;
  }
  animation_ = new QVariantAnimation(this);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  standing_ = new QTimer(this);
  standing_->setSingleShot(true);
  // This call comes after both objects exist, because it sets the animation's length and the
  // timer's interval.
  setSlideDuration(duration_);
  connect(animation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { animate(value.toReal()); });
  // When the entrance ends, the standing timer starts; its timeout shows the next slide, so the
  // cycle goes on by itself once any slide has been shown.
  connect(animation_, &QVariantAnimation::finished, this, [this] { standing_->start(); });
  connect(standing_, &QTimer::timeout, this, [this] { showSlide(NextCarouselSlide(slide_)); });
}

void FeatureCarouselView::setTexts(
    const std::array<CarouselSlideText, kCarouselSlideCount>& texts) {
  for (int n = 0; n < kCarouselSlideCount; ++n) {
    Slide& slide = slides_[static_cast<size_t>(n)];
    const QString title = toQString(texts[static_cast<size_t>(n)].title);
    slide.title->setText(title);
    // A long title takes a smaller type rather than being cut.
    QFont font = slide.title->font();
    // Each try is 2 pixels smaller, down to the least size. With a start of 24 and a least of 17,
    // the sizes tried are 24, 22, 20 and 18, and 18 stays if none of them fits.
    for (int size = d::kSlideTitlePixels; size >= d::kSlideTitleLeastPixels; size -= 2) {
      font.setPixelSize(size);
      if (QFontMetrics(font).horizontalAdvance(title) <= slide.title->width()) break;
    }
    // The size goes into the style sheet, because the font-size set there would override a plain
    // setFont.
    slide.title->setStyleSheet(titleStyle(font.pixelSize()));
    slide.description->setText(toQString(texts[static_cast<size_t>(n)].description));
    // The indicator's name for assistive tools is the slide it shows.
    indicators_[static_cast<size_t>(n)]->setToolTip(title);
    indicators_[static_cast<size_t>(n)]->setAccessibleName(title);
    const QPixmap picture =
        artPixmap(kSlideArt[static_cast<size_t>(n)], slide.picture->size(), devicePixelRatioF());
    if (!picture.isNull()) slide.picture->setPixmap(picture);
  }
}

void FeatureCarouselView::setSlideDuration(std::chrono::milliseconds duration) {
  duration_ = duration;
  // With 5000 ms and an entrance share of 0.3, the animation runs 1500 ms and the timer waits 3500
  // ms.
  const int entrance = static_cast<int>(static_cast<qreal>(duration.count()) * d::kSlideEntrance);
  // At least 1 ms, so even a zero duration still gives the animation a positive length.
  animation_->setDuration(std::max(1, entrance));
  standing_->setInterval(static_cast<int>(duration.count()) - entrance);
}

void FeatureCarouselView::showSlide(int n) {
  // An index out of range falls back to slide 0.
  if (n < 0 || n >= kCarouselSlideCount) n = 0;
  animation_->stop();
  standing_->stop();
  slide_ = n;
  for (int i = 0; i < kCarouselSlideCount; ++i) {
    slides_[static_cast<size_t>(i)].stage->setVisible(i == n);
    QPushButton* indicator = indicators_[static_cast<size_t>(i)];
    // Signals are blocked, so changing the check emits nothing to listeners.
    const QSignalBlocker quiet(indicator);
    indicator->setChecked(i == n);
  }
  // The start position is set before the first frame, so the stage never shows at the place it
  // held last time.
  animate(0.0);
  animation_->start();
}

void FeatureCarouselView::holdStill() {
  animation_->stop();
  standing_->stop();
  // Fully in means no offset and full opacity.
  animate(1.0);
}

void FeatureCarouselView::animate(qreal progress) {
  // The slide moves in from the right and fades in, then stands until its time is over.
  const qreal entrance = std::min<qreal>(1.0, progress);
  Slide& slide = slides_[static_cast<size_t>(slide_)];
  // At progress 0 the stage sits kSlideShift pixels to the right, at 0.5 half that, and at 1 it
  // sits at x 0.
  slide.stage->move(static_cast<int>((1.0 - entrance) * d::kSlideShift), 0);
  if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(slide.stage->graphicsEffect())) {
    // Opacity rises linearly from kSlideStartOpacity to 1.
    effect->setOpacity(d::kSlideStartOpacity + (1.0 - d::kSlideStartOpacity) * entrance);
  }
}

}  // namespace kvr
