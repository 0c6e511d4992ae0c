#pragma once
// The welcome panel on the Main page under "Install Now": a title, one or two offer check boxes
// with their lines and a legal line. Ticking a box (or clicking its line outside the links)
// sets that offer's picked and install flags to the tick. A refresh after a language change
// shows the new texts and keeps the ticks as the user left them.

#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "offers/offer_page_content.h"
#include "ui/offer_frames/offer_picture_widgets.h"

class QCheckBox;
class QLabel;

namespace kvr {

class OfferLinkLabel;

struct WelcomeFrameCallbacks {
  std::function<void(const std::string& url)> openLink;  // http and https only reach it
  std::function<void(int offer, OfferFlags flags)> flagsChanged;
};

class WelcomeFrame : public QWidget {
 public:
  static constexpr int kMaxOffers = 2;

  WelcomeFrame(const WelcomeFrameContent& content, WelcomeFrameCallbacks callbacks,
               QWidget* parent = nullptr);

  void refresh(const WelcomeFrameContent& content);
  // Clears every tick (and with it the offers' flags).
  void untickAll();

  int offerCount() const { return offers_; }
  OfferFlags flags(int offer) const { return flags_.at(static_cast<std::size_t>(offer)); }
  // The controls the layout moved back into the panel, by name.
  const std::vector<std::string>& clampedControls() const { return clamped_; }
  QCheckBox* checkBox(int offer) const { return boxes_.at(static_cast<std::size_t>(offer)); }
  OfferLinkLabel* offerLine(int offer) const { return lines_.at(static_cast<std::size_t>(offer)); }
  QLabel* titleLabel() const { return title_; }
  OfferLinkLabel* legalLine() const { return legal_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void apply();
  void layoutContent();
  void ticked(int offer, bool on);

  WelcomeFrameContent content_;
  WelcomeFrameCallbacks callbacks_;
  int offers_ = 0;
  std::array<OfferFlags, kMaxOffers> flags_{};
  QLabel* title_;
  std::array<OfferCheckMark*, kMaxOffers> boxes_{};
  std::array<OfferLinkLabel*, kMaxOffers> lines_{};
  OfferLinkLabel* legal_;
  std::vector<std::string> clamped_;
};

}  // namespace kvr
