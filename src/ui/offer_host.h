// The offer frames in the window: the welcome panel in the Main page's RdPanel_Welcome and the
// offer pages, one at a time, in the Recom page's Pnl_Rec. The frames take their texts from the
// offer documents in the controller's language and write the user's choices into the offer
// records; the page statistic is posted from "Next", and the flow moves on from the answer.
#pragma once

#include <QPointer>

#include <memory>
#include <string>

#include "app/offer_seams.h"
#include "ui/offer_frames/offer_page_frame.h"
#include "ui/offer_frames/welcome_frame.h"

namespace kvr {

class EventLoop;
class InstallerPageFlow;
class Machine;
class MainWindow;
class SingleOfferFrame;
class TwoOfferFrame;

class OfferHost {
 public:
  // offers is the run's controller slot (filled by the start-up, possibly never).
  OfferHost(MainWindow& window, Machine& machine, EventLoop& loop,
            const std::unique_ptr<OfferRun>& offers);
  ~OfferHost();
  OfferHost(const OfferHost&) = delete;
  OfferHost& operator=(const OfferHost&) = delete;

  // The flow that the pages answer to; until then an answered page does nothing.
  void connect(InstallerPageFlow& flow) { flow_ = &flow; }

  // Builds (or rebuilds) the welcome panel from the welcome offers; the offers are recorded as
  // shown the first time.
  void showWelcome();
  // Puts page on the Recom page.
  void showPage(const OfferPage& page);
  // The controller's language changed: the welcome panel shows the new texts.
  void languageChanged();
  // Offers arrived after the loading window's wait: on the Main page their panel is shown now
  // (their pages come with "Install Now" as usual).
  void lateOffersArrived();

  WelcomeFrame* welcomeFrame() const { return welcome_; }
  OfferPageFrame* pageFrame() const { return page_; }

 private:
  TProductRecommend* controller() const;
  void pictureChanged(const TBaseImageJSONData& entry);
  // An offer page whose texts are gone is answered "No" at once (from the loop).
  void skipPage();

  MainWindow& window_;
  Machine& machine_;
  EventLoop& loop_;
  const std::unique_ptr<OfferRun>& offers_;
  InstallerPageFlow* flow_ = nullptr;
  bool welcomeAsked_ = false;  // the Main page wants the welcome panel
  bool welcomeRecorded_ = false;
  QPointer<WelcomeFrame> welcome_;
  QPointer<OfferPageFrame> page_;
  // The entries the page on show draws its pictures from (left first).
  const TBaseImageJSONData* pageEntries_[2] = {nullptr, nullptr};
  bool pageTwoOffers_ = false;
};

}  // namespace kvr
