/*
 * Joins the offer controller and its documents to the offer frames in the main window. showWelcome
 * builds the welcome panel once and refreshes it after that. showPage replaces the page frame each
 * time and remembers which document entries feed its pictures. pictureChanged uses those entries
 * to push pictures that arrive late. The page callbacks pass answers to flow_ and post the install
 * statistic. skipPage answers "No" through the event loop when a page has no texts.
 */
#include "ui/offer_host.h"

#include "app/installer_page_flow.h"
#include "base/event_loop.h"
#include "offers/offer_frame_content.h"
#include "platform/machine.h"
#include "ui/main_window.h"
#include "ui/offer_frames/single_offer_frame.h"
#include "ui/offer_frames/two_offer_frame.h"
#include "ui/offer_frames/welcome_frame.h"

namespace kvr {

OfferHost::OfferHost(MainWindow& window, Machine& machine, EventLoop& loop,
                     const std::unique_ptr<OfferRun>& offers)
    : window_(window), machine_(machine), loop_(loop), offers_(offers) {}

// The host outlives the controller (the session goes last), so it leaves the documents alone.
OfferHost::~OfferHost() = default;

TProductRecommend* OfferHost::controller() const {
  // This is null until the run and its documents both exist, and each entry point returns early
  // when it is null.
  return offers_ && offers_->documents ? offers_->controller.get() : nullptr;
}

void OfferHost::showWelcome() {
  TProductRecommend* c = controller();
  if (!c || !c->HasWelcomeOffers()) return;
  // The flag is set before the content check, so languageChanged retries even when the first
  // language had no words.
  welcomeAsked_ = true;
  const std::vector<OfferRecord*> records = c->WelcomeOffers();
  const std::optional<WelcomeFrameContent> content =
      welcomeContentIn(*offers_->documents, records, c->LanguageName(), c->MakerProduct());
  if (!content) {
    // No words for the offers in this language: nothing is offered rather than words the user
    // may not read, and nothing stays ticked out of sight.
    if (welcome_) {
      welcome_->hide();
      welcome_->untickAll();
    }
    return;
  }
  // Refreshing the existing panel keeps its offer count and the user's ticks.
  if (welcome_) {
    welcome_->refresh(*content);
    welcome_->show();
    return;
  }
  WelcomeFrameCallbacks callbacks;
  callbacks.openLink = [this](const std::string& url) { machine_.openUrlInBrowser(url); };
  callbacks.flagsChanged = flagsIntoRecords(records);
  QWidget* panel = window_.welcomePanel();
  welcome_ = new WelcomeFrame(*content, std::move(callbacks), panel);
  welcome_->setGeometry(0, 0, panel->width(), panel->height());
  welcome_->show();
  // RecordShown runs once per host, only on the first creation, and never on a refresh or a
  // rebuild.
  if (!welcomeRecorded_) {
    welcomeRecorded_ = true;
    for (const OfferRecord* record : records) c->RecordShown(record->version, record->section);
  }
}

void OfferHost::lateOffersArrived() {
  TProductRecommend* c = controller();
  // Nothing is done if a panel already exists. Otherwise the Main page is laid out again only
  // while it is the page on show.
  if (!c || !c->HasWelcomeOffers() || welcome_) return;
  if (window_.currentPageName() == QStringLiteral("PageTab_Main")) window_.layoutMainPage(true);
}

void OfferHost::languageChanged() {
  // Also a panel that had no words in the language it was first asked in.
  if (welcomeAsked_) showWelcome();
}

void OfferHost::showPage(const OfferPage& page) {
  TProductRecommend* c = controller();
  if (!c) return;
  TInstallJSONHelper& documents = *offers_->documents;
  const std::string& language = c->LanguageName();
  // The old frame is deleted later by the event loop, while page_ and the entries are cleared at
  // once so pictureChanged ignores the old page.
  if (page_) page_->deleteLater();
  page_ = nullptr;
  pageEntries_[0] = pageEntries_[1] = nullptr;
  pageTwoOffers_ = page.twoOffers;
  documents.SetOnPictureChanged([this](TBaseImageJSONData& entry) { pictureChanged(entry); });

  OfferPageCallbacks callbacks;
  callbacks.beforeNext = [this] {
    // The controller is looked up again when "Next" is pressed rather than captured now.
    if (TProductRecommend* now = controller()) now->PostInstallingStat(false);
  };
  callbacks.next = [this](bool accepted) {
    if (flow_) flow_->offerPageDone(accepted);
  };
  callbacks.close = [this] {
    if (flow_) flow_->requestClose();
  };
  callbacks.openLink = [this](const std::string& url) { machine_.openUrlInBrowser(url); };
  callbacks.flagsChanged = flagsIntoRecords(page.offers());

  QWidget* host = window_.offerHost();
  const std::string closeHint = window_.closeHint();
  // A two-offer page needs both sides and both language entries. If either entry is missing, the
  // page is skipped.
  if (page.twoOffers && page.left && page.right) {
    TComboLan* left = documents.FindComboLan(page.left->section, language);
    TComboLan* right = documents.FindComboLan(page.right->section, language);
    // After a skip, page_ stays null and the window does not switch to the offer page.
    if (!left || !right) return skipPage();
    pageEntries_[0] = left;
    pageEntries_[1] = right;
    page_ =
        new TwoOfferFrame(twoOfferContent(documents.CommonStyle(), documents.ComboStyle(), *left,
                                          *page.left, *right, c->MakerProduct(), closeHint),
                          std::move(callbacks), host);
  } else if (page.single) {
    TSingleLan* entry = documents.FindSingleLan(page.single->section, language);
    if (!entry) return skipPage();
    pageEntries_[0] = entry;
    page_ =
        new SingleOfferFrame(singleOfferContent(documents.CommonStyle(), documents.SingleStyle(),
                                                *entry, *page.single, c->MakerProduct(), closeHint),
                             std::move(callbacks), host);
  } else {
    return skipPage();
  }
  page_->setGeometry(0, 0, host->width(), host->height());
  page_->show();
  window_.showOfferPage();
  page_->focusFirstControl();
}

void OfferHost::pictureChanged(const TBaseImageJSONData& entry) {
  if (!page_) return;
  if (pageTwoOffers_) {
    auto* frame = static_cast<TwoOfferFrame*>(page_.data());
    for (int side = 0; side < 2; ++side) {
      // Entries are matched by address. Both sides are checked, so one entry used on both sides
      // updates both.
      if (pageEntries_[side] == &entry) {
        frame->setPictures(static_cast<TwoOfferFrame::Side>(side), entry.image.png, entry.icon.png);
      }
    }
  } else if (pageEntries_[0] == &entry) {
    static_cast<SingleOfferFrame*>(page_.data())->setPictures(entry.image.png, entry.icon.png);
  }
}

void OfferHost::skipPage() {
  // The "No" answer is posted, so the flow receives it from the loop after showPage has returned.
  loop_.post([this] {
    if (flow_) flow_->offerPageDone(false);
  });
}

}  // namespace kvr
