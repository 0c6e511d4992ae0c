// Borderless windows are moved by dragging their surfaces: a press on a surface hands the move
// to the window system.
#pragma once

#include <QObject>

class QWidget;

namespace kvr {

class DragSurfaceFilter final : public QObject {
 public:
  explicit DragSurfaceFilter(QObject* parent) : QObject(parent) {}
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Makes a press on surface move its window.
void makeDragSurface(QWidget* surface);

}  // namespace kvr
