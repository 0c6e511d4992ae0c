/*
 * Turns offer lines that contain "<a>...</a>" items into escaped rich text with numbered anchors,
 * and into plain accessible text, through one tokenizer that both share. OfferLinkLabel shows that
 * HTML and maps an activated anchor "#n" back to item n. It tells a link click from a click
 * elsewhere on the label by a flag that is set while the base class handles the release. The font
 * helper and the opener for items 0 and 1 serve the page frames.
 */
#include "ui/offer_frames/offer_link_label.h"

#include <algorithm>

#include <QMouseEvent>

namespace kvr {
namespace {

QString rgbName(std::uint32_t rgb) {
  // Only the low 24 bits are used, padded to six hex digits, so 0x66CC gives "#0066cc".
  return QStringLiteral("#%1").arg(rgb & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

bool startsWithAt(const QString& text, qsizetype at, QLatin1String word) {
  return text.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// Where the link tag that starts at `at` ends (one past its '>'), or -1 when no link tag starts
// there: "<a>" or "<a" followed by a blank and attributes, up to the next '>'.
qsizetype openTagEnd(const QString& text, qsizetype at) {
  // Matching ignores case, so "<A>" counts too. "<abbr>" fails the next check because 'b' is
  // neither '>' nor a blank.
  if (!startsWithAt(text, at, QLatin1String("<a"))) return -1;
  const qsizetype next = at + 2;
  if (next >= text.size()) return -1;
  if (text[next] != QLatin1Char('>') && !text[next].isSpace()) return -1;
  // Attributes are skipped up to the first '>' and dropped; only the text after the tag becomes
  // the item.
  const qsizetype close = text.indexOf(QLatin1Char('>'), next);
  return close < 0 ? -1 : close + 1;
}

QString escapedRun(const QString& run) {
  // Every plain run and caption is escaped, so document text is never read as markup. Newlines
  // become explicit breaks because rich text would fold them into spaces.
  return run.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

// Splits the text into plain runs and link items and hands each to the visitor.
template <typename Visit>
void walkLinkedText(const QString& text, Visit visit) {
  // at scans the characters, plainStart marks where the pending plain run begins, and item numbers
  // the completed link items from 0.
  qsizetype at = 0;
  qsizetype plainStart = 0;
  int item = 0;
  while (at < text.size()) {
    const qsizetype contentStart = openTagEnd(text, at);
    if (contentStart < 0) {
      ++at;
      continue;
    }
    const qsizetype closeAt =
        text.indexOf(QLatin1String("</a>"), contentStart, Qt::CaseInsensitive);
    // Breaking leaves plainStart where it was, so the final visit sends the rest of the text, tags
    // included, as one plain run.
    if (closeAt < 0) break;  // an item that never ends stays plain text
    // For "Yes (<a>EULA</a>)" the visitor gets "Yes (" with -1, then "EULA" with 0, then ")" with
    // -1 after the loop. Empty plain runs are visited too.
    visit(text.mid(plainStart, at - plainStart), -1);
    visit(text.mid(contentStart, closeAt - contentStart), item++);
    at = closeAt + 4;
    plainStart = at;
  }
  visit(text.mid(plainStart), -1);
}

}  // namespace

QString offerLineHtml(const std::string& text, const OfferFont& font) {
  QString style = QStringLiteral("color:%1;").arg(rgbName(font.linkRgb));
  // A link pixel size of 0 or less leaves the anchors at the label's own size.
  if (font.linkPixelSize > 0) style += QStringLiteral("font-size:%1px;").arg(font.linkPixelSize);
  QString html;
  walkLinkedText(QString::fromStdString(text), [&](const QString& run, int item) {
    if (item < 0) {
      html += escapedRun(run);
    } else {
      html += QStringLiteral("<a href=\"#%1\" style=\"%2\">%3</a>")
                  .arg(item)
                  .arg(style, escapedRun(run));
    }
  });
  return html;
}

QString offerLinePlain(const std::string& text) {
  QString plain;
  walkLinkedText(QString::fromStdString(text), [&](const QString& run, int) { plain += run; });
  // simplified() trims and collapses whitespace, so newlines never reach the accessible name.
  return plain.simplified();
}

OfferLinkLabel::OfferLinkLabel(QWidget* parent) : QLabel(parent) {
  // Qt opens no links itself; every activation goes through onLinkItem_, so the page decides what
  // opens.
  setTextFormat(Qt::RichText);
  setWordWrap(true);
  setOpenExternalLinks(false);
  setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(this, &QLabel::linkActivated, this, [this](const QString& anchor) {
    // Recorded so that mouseReleaseEvent can tell that this release activated a link.
    linkFired_ = true;
    bool ok = false;
    // Anchors look like "#0". Dropping the '#' leaves the item number, and an anchor that does not
    // parse is ignored.
    const int item = anchor.mid(1).toInt(&ok);
    if (ok && onLinkItem_) onLinkItem_(item);
  });
}

void OfferLinkLabel::setLinkedText(const std::string& text, const OfferFont& font) {
  setText(offerLineHtml(text, font));
  setAccessibleName(offerLinePlain(text));
  applyOfferFont(*this, font);
}

void OfferLinkLabel::fitWidth(int maxWidth) {
  // Clearing the maximum width first lets the unwrapped size hint report the full one-line width.
  setMaximumWidth(QWIDGETSIZE_MAX);
  setWordWrap(false);
  const int natural = sizeHint().width();
  setWordWrap(true);
  // Text 520 pixels wide with maxWidth 400 gives a label 400 wide with the height of the wrapped
  // lines. A maxWidth of 0 or less still yields a width of 1.
  const int width = std::max(1, std::min(natural, maxWidth));
  resize(width, heightForWidth(width));
}

void OfferLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // linkActivated fires while the base class handles the release, so the flag must be reset before
  // that call.
  linkFired_ = false;
  QLabel::mouseReleaseEvent(event);
  if (!linkFired_ && event->button() == Qt::LeftButton &&
      rect().contains(event->position().toPoint()) && onClickOutside_) {
    onClickOutside_();
  }
}

void applyOfferFont(QWidget& widget, const OfferFont& font) {
  // With a pixel size of 0 or less, neither the size nor the colour is changed.
  if (font.pixelSize <= 0) return;
  QFont f = widget.font();
  f.setPixelSize(font.pixelSize);
  widget.setFont(f);
  // This style sheet replaces any sheet the widget had before.
  widget.setStyleSheet(QStringLiteral("color:%1;").arg(rgbName(font.rgb)));
}

void openOfferLinkItem(const OfferLinkedText& text, int item,
                       const std::function<void(const std::string&)>& openLink) {
  // Only items 0 and 1 map, to link1 and link2. Other numbers and an empty opener do nothing, and
  // openableOfferLink decides whether the address is passed on.
  if (!openLink || (item != 0 && item != 1)) return;
  if (auto url = openableOfferLink(item == 0 ? text.link1 : text.link2)) openLink(*url);
}

}  // namespace kvr
