/*
 * An event filter that turns a mouse press on a watched widget into a system move of that widget's
 * top-level window.
 */
#include "ui/drag_surface.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace kvr {

bool DragSurfaceFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    QWindow* handle = widget ? widget->window()->windowHandle() : nullptr;
    // The press is consumed only when the window system took the move; otherwise it reaches the
    // widget as usual.
    if (handle && handle->startSystemMove()) return true;
  }
  return QObject::eventFilter(watched, event);
}

void makeDragSurface(QWidget* surface) {
  // The filter is parented to surface, so it is deleted along with it.
  surface->installEventFilter(new DragSurfaceFilter(surface));
}

}  // namespace kvr
