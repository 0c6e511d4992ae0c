/*
 * Builds the borderless loading dialog and runs it modally while the fetch is done. A `Spinner`
 * paints the loading artwork turned by its frame count, or eight fading dots when that art does
 * not load. A repeating timer in the dialog bumps the frame and repaints. `showLoading` puts the
 * dialog on the stack and gives it a single-shot child timer; when that timer fires, it runs the
 * fetch and then accepts the dialog, which ends `exec()`. `window_` points at the dialog only
 * while `exec()` runs.
 */
#include "ui/loading_window.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QTransform>

#include "ui/bench_mark.h"
#include "ui/drag_surface.h"
#include "ui/skin.h"
#include "ui/skinned_dialog.h"
#include "ui/widget_form.h"

namespace kvr {

namespace {

namespace d = design;

constexpr int kWidth = d::kLoadingWidth;
constexpr int kHeight = d::kLoadingHeight;

}  // namespace

// The turning picture (a ring of dots without the artwork).
class LoadingWindow::Spinner final : public QWidget {
 public:
  explicit Spinner(QWidget* parent) : QWidget(parent) {}
  int frame = 0;

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(QRectF(rect()).center());
    // The modulo keeps the angle in 0..359 however far the frame count grows, so the counter never
    // needs resetting.
    painter.rotate((frame * d::kSpinnerDegreesPerFrame) % 360);
    constexpr int size = d::kSpinnerPictureSize;
    const QPixmap picture = artPixmap(Art::kLoadingSpinner, QSize(size, size), devicePixelRatioF());
    if (!picture.isNull()) {
      painter.drawPixmap(QPointF(-size / 2.0, -size / 2.0), picture);
      return;
    }
    // Eight dots 45 degrees apart at radius 14, their alpha rising by 24 a dot: dot 0 is 60, dot 7
    // is 228, which stays under 255.
    painter.setPen(Qt::NoPen);
    for (int dot = 0; dot < 8; ++dot) {
      painter.setBrush(QColor(61, 126, 255, 60 + dot * 24));
      painter.drawEllipse(QPointF(14, 0), 3.5, 3.5);
      painter.rotate(45);
    }
  }
};

// No Qt parent, so the dialog is a top-level window of its own; `owner` is used only to centre it
// below.
LoadingWindow::LoadingWindow(QWidget* owner, const QString& text)
    : QDialog(nullptr, Qt::FramelessWindowHint | Qt::Dialog) {
  QWidget* surface =
      setUpSkinnedDialog(*this, QStringLiteral("FormLoading"), QSize(kWidth, kHeight), text);
  auto* background = new QWidget(surface);
  background->setObjectName(QStringLiteral("btnRdBtn_MainBorderbg"));
  background->setGeometry(0, 0, kWidth, kHeight);
  makeDragSurface(background);

  spinner_ = new Spinner(surface);
  spinner_->setObjectName(QStringLiteral("Image_installgif"));
  spinner_->setGeometry(toRect(d::kLoadingSpinner));
  spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);

  auto* label = new QLabel(text, surface);
  label->setObjectName(QStringLiteral("lbl_Text"));
  label->setGeometry(toRect(d::kLoadingText));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                           .arg(cssColour(d::colour::kLoadingText))
                           .arg(d::type::kLoading));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);

  animation_ = new QTimer(this);
  // Eight times the picture's normal pace.
  animation_->setInterval(d::kSpinnerFrameMs);
  connect(animation_, &QTimer::timeout, this, [this] {
    ++spinner_->frame;
    spinner_->update();
  });
  animation_->start();

  // Centred on a visible owner's frame, otherwise on the screen's free area. For example, a frame
  // at x 100 that is 1000 wide, with a window 600 wide, gives 100 + 200 = 300.
  if (owner && owner->isVisible()) {
    const QRect over = owner->frameGeometry();
    move(over.left() + (over.width() - kWidth) / 2, over.top() + (over.height() - kHeight) / 2);
  } else if (QScreen* screen = this->screen()) {
    const QRect over = screen->availableGeometry();
    move(over.left() + (over.width() - kWidth) / 2, over.top() + (over.height() - kHeight) / 2);
  }
}

int LoadingWindow::frame() const {
  return spinner_->frame;
}

void QtLoadingView::showLoading(const std::string& text) {
  // The dialog lives on this stack frame, so `window_` must be cleared before the function
  // returns.
  LoadingWindow window(owner_, toQString(text));
  window_ = &window;
  // The window's child, so that it can be seen while the window is up.
  QTimer waiting(&window);
  waiting.setObjectName(QStringLiteral("rdtmrWaitting"));
  waiting.setSingleShot(true);
  waiting.setInterval(firstTick_);
  // The fetch runs inside the timer's slot, within the modal loop. `accept()` then ends `exec()`,
  // even when no fetch is set.
  QObject::connect(&waiting, &QTimer::timeout, &window, [this, &window] {
    if (fetch_) fetch_();
    window.accept();
  });
  waiting.start();
  // On the modal loop's first turn, once the window has come up.
  QTimer::singleShot(0, &window, [] { markForBench("loading"); });
  window.exec();
  window_ = nullptr;
}

}  // namespace kvr
