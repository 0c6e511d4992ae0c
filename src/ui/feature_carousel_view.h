// The Download page's feature carousel: five slides (a picture, a title and a description), each
// animated in when it comes up; when a slide's time is over the next one follows, slide 0 after
// the last. Indicator buttons btn_page0 to btn_page4 show a slide at once.
#pragma once

#include <QWidget>

#include <array>
#include <chrono>

#include "app/window_design.h"
#include "install/feature_carousel.h"

class QLabel;
class QPushButton;
class QTimer;
class QVariantAnimation;

namespace kvr {

class FeatureCarouselView final : public QWidget {
 public:
  explicit FeatureCarouselView(QWidget* parent);

  void setTexts(const std::array<CarouselSlideText, kCarouselSlideCount>& texts);
  // Shows slide n (0 to 4) and starts its animation; the others are hidden and stopped.
  void showSlide(int n);
  int slide() const { return slide_; }
  QPushButton* indicator(int n) const { return indicators_.at(static_cast<size_t>(n)); }
  // The slide on show stops moving, fully in (for pictures of the page).
  void holdStill();
  // How long a slide stays (its animation's length).
  void setSlideDuration(std::chrono::milliseconds duration);

 private:
  struct Slide {
    QWidget* stage = nullptr;
    QLabel* picture = nullptr;
    QLabel* title = nullptr;
    QLabel* description = nullptr;
  };

  void animate(qreal progress);

  std::array<Slide, kCarouselSlideCount> slides_;
  std::array<QPushButton*, kCarouselSlideCount> indicators_{};
  // The entrance moves frame by frame; then the slide stands, with nothing to draw, until its
  // time is over (one timer, not a frame clock, so that the wait for the setup costs no CPU).
  QVariantAnimation* animation_ = nullptr;
  QTimer* standing_ = nullptr;
  std::chrono::milliseconds duration_{design::kSlideMilliseconds};
  int slide_ = 0;
};

}  // namespace kvr
