#pragma once
// A label for an offer line whose text carries "<a>caption</a>" link items. The text is shown
// as plain text apart from those items, so a document cannot slip markup (pictures, tables,
// local files) into the window. Clicking item 0 or 1 reports its index; clicking anywhere else
// on the label reports a click outside the links, which toggles the line's check box.

#include <QLabel>

#include <functional>
#include <string>

#include "offers/offer_page_content.h"

namespace kvr {

// The label's rich text: every character escaped except the link items, which become anchors
// "#0", "#1", ... in order, drawn in the font's link colour and size.
QString offerLineHtml(const std::string& text, const OfferFont& font);

// The text without its link tags, for accessible names.
QString offerLinePlain(const std::string& text);

class OfferLinkLabel : public QLabel {
 public:
  explicit OfferLinkLabel(QWidget* parent = nullptr);

  void setLinkedText(const std::string& text, const OfferFont& font);
  // Sizes the label to its text on one line, wrapping only what is wider than maxWidth.
  void fitWidth(int maxWidth);
  void setOnLinkItem(std::function<void(int item)> handler) { onLinkItem_ = std::move(handler); }
  void setOnClickOutsideLinks(std::function<void()> handler) {
    onClickOutside_ = std::move(handler);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void(int)> onLinkItem_;
  std::function<void()> onClickOutside_;
  bool linkFired_ = false;
};

// Applies a style font to a widget: pixel size and colour; a pixel size of 0 keeps the skin's.
void applyOfferFont(QWidget& widget, const OfferFont& font);

// Opens link item 0 or 1 of a linked text through openLink, but only an http or https address.
void openOfferLinkItem(const OfferLinkedText& text, int item,
                       const std::function<void(const std::string&)>& openLink);

}  // namespace kvr
