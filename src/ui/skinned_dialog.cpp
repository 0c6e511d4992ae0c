/*
 * Applies the shared dialog frame to a dialog the caller owns and returns a child surface covering
 * the dialog's whole fixed size, on which the caller places controls.
 */
#include "ui/skinned_dialog.h"

#include <QDialog>
#include <QWidget>

#include "ui/drag_surface.h"
#include "ui/skin.h"

namespace kvr {

QWidget* setUpSkinnedDialog(QDialog& dialog, const QString& objectName, QSize size,
                            const QString& title) {
  dialog.setObjectName(objectName);
  dialog.setFixedSize(size);
  dialog.setModal(true);
  dialog.setStyleSheet(windowStyleSheet());
  dialog.setWindowTitle(title);
  auto* surface = new QWidget(&dialog);
  surface->setObjectName(QStringLiteral("page"));
  surface->setGeometry(0, 0, size.width(), size.height());
  makeDragSurface(surface);
  return surface;
}

}  // namespace kvr
