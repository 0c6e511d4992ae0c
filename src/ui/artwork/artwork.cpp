/*
 * Draws the installer's SVG pictures from the Qt resource. artworkPath maps each enum value to its
 * file, paintArtwork renders that file into a rectangle, and renderArtwork and the icon engine
 * build pixmaps on top of paintArtwork. Backgrounds are scaled to cover their target and every
 * other picture to fit inside it; both are centred and clipped to the target. Each public entry
 * point calls initArtwork, which registers the resource once per process, so the order of first
 * calls does not matter.
 */
#include "ui/artwork/artwork.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerArtworkResource() {
  Q_INIT_RESOURCE(kvr_artwork);
}

namespace kvr {
namespace {

bool isBackground(Artwork art) {
  return art == Artwork::kMainBackground || art == Artwork::kDownloadBackground ||
         art == Artwork::kFinishedBackground;
}

// Where the drawing's view box lands in a target of the given size: centred, either fitting
// inside it or covering it.
QRectF placeViewBox(QSizeF viewBox, QSizeF target, bool cover) {
  // An empty view box would divide by zero, so the drawing is then stretched over the whole
  // target.
  if (viewBox.isEmpty()) return QRectF(QPointF(0, 0), target);
  const qreal sx = target.width() / viewBox.width();
  const qreal sy = target.height() / viewBox.height();
  // Take a 100 x 50 view box in a 200 x 200 target: sx is 2 and sy is 4. Fitting takes 2 and draws
  // 200 x 100 at y 50; covering takes 4 and draws 400 x 200 at x -100.
  const qreal scale = cover ? std::max(sx, sy) : std::min(sx, sy);
  const QSizeF drawn = viewBox * scale;
  return QRectF(
      QPointF((target.width() - drawn.width()) / 2, (target.height() - drawn.height()) / 2), drawn);
}

// Draws the picture into rect of an already set-up painter.
void paintArtwork(Artwork art, QPainter& painter, const QRectF& rect) {
  // A fresh renderer parses the SVG on every call; a missing or invalid file draws nothing.
  QSvgRenderer renderer(artworkPath(art));
  if (!renderer.isValid()) return;
  const QRectF placed = placeViewBox(renderer.viewBoxF().size(), rect.size(), isBackground(art));
  painter.save();
  // The clip keeps a covering background from spilling past rect.
  painter.setClipRect(rect);
  // placed is worked out relative to the target's size, so it is shifted to rect's corner.
  renderer.render(&painter, placed.translated(rect.topLeft()));
  painter.restore();
}

class ArtworkIconEngine final : public QIconEngine {
 public:
  explicit ArtworkIconEngine(Artwork art) : art_(art) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    painter->save();
    // A disabled icon is drawn at 40% of whatever opacity the painter already has.
    if (mode == QIcon::Disabled) painter->setOpacity(painter->opacity() * 0.4);
    paintArtwork(art_, *painter, rect);
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  // QIcon asks with the size in device pixels and the ratio it will show the pixmap at.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    // Drawn at ratio 1, so size is taken as device pixels; the ratio set next only tells Qt how to
    // display the pixmap.
    QPixmap drawn = renderArtwork(art_, size, 1.0);
    if (scale > 0) drawn.setDevicePixelRatio(scale);
    if (mode != QIcon::Disabled || drawn.isNull()) return drawn;
    // The disabled look paints the drawing at 40% opacity onto a transparent pixmap of the same
    // size and ratio.
    QPixmap faded(drawn.size());
    faded.setDevicePixelRatio(drawn.devicePixelRatio());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.4);
    painter.drawPixmap(0, 0, drawn);
    return faded;
  }

  // A vector picture can be drawn at any size, so the size asked for is the actual size.
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QIconEngine* clone() const override { return new ArtworkIconEngine(art_); }
  QString key() const override { return QStringLiteral("kvr-artwork"); }

 private:
  Artwork art_;
};

}  // namespace

void initArtwork() {
  // A function-local static is initialised once, even when several threads call at the same time,
  // so the resource is registered only once.
  static const bool registered = (registerArtworkResource(), true);
  (void)registered;
}

QString artworkPath(Artwork art) {
  // This default stands if art holds a value outside the enum.
  const char* name = "logo";
  switch (art) {
    case Artwork::kLogo:
      name = "logo";
      break;
    case Artwork::kWindowIcon:
      name = "window_icon";
      break;
    case Artwork::kMainBackground:
      name = "main_background";
      break;
    case Artwork::kDownloadBackground:
      name = "download_background";
      break;
    case Artwork::kFinishedBackground:
      name = "finished_background";
      break;
    case Artwork::kSuccessMark:
      name = "success_mark";
      break;
    case Artwork::kErrorMark:
      name = "error_mark";
      break;
    case Artwork::kSlide1:
      name = "slide1";
      break;
    case Artwork::kSlide2:
      name = "slide2";
      break;
    case Artwork::kSlide3:
      name = "slide3";
      break;
    case Artwork::kSlide4:
      name = "slide4";
      break;
    case Artwork::kSlide5:
      name = "slide5";
      break;
    case Artwork::kLoadingSpinner:
      name = "loading_spinner";
      break;
    case Artwork::kCloseGlyph:
      name = "close_glyph";
      break;
    case Artwork::kMinimizeGlyph:
      name = "minimize_glyph";
      break;
  }
  initArtwork();
  return QStringLiteral(":/kvr/%1.svg").arg(QLatin1String(name));
}

QPixmap renderArtwork(Artwork art, QSize logicalSize, qreal devicePixelRatio) {
  // The negated comparison also catches NaN. A zero, negative, NaN or infinite ratio falls back to
  // 1.
  if (!(devicePixelRatio > 0) || !std::isfinite(devicePixelRatio)) devicePixelRatio = 1.0;
  // A 48 x 48 size at ratio 1.25 gives 60 x 60 device pixels.
  const QSize devicePixels(qRound(logicalSize.width() * devicePixelRatio),
                           qRound(logicalSize.height() * devicePixelRatio));
  if (devicePixels.isEmpty()) return {};
  QImage image(devicePixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintArtwork(art, painter, QRectF(QPointF(0, 0), QSizeF(devicePixels)));
  }
  QPixmap pixmap = QPixmap::fromImage(std::move(image));
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

QIcon artworkIcon(Artwork art) {
  initArtwork();
  return QIcon(new ArtworkIconEngine(art));
}

QString skinStyleSheet() {
  initArtwork();
  QFile file(QStringLiteral(":/kvr/skin.qss"));
  // A style sheet that cannot be read yields an empty string.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace kvr
