// The frame every dialog of the installer shares: borderless, modal, of a fixed size, in the
// window's skin, with a surface over all of it that moves the dialog when dragged.
#pragma once

#include <QSize>
#include <QString>

class QDialog;
class QWidget;

namespace kvr {

// Sets dialog up so; returns the surface, on which the dialog's controls are placed.
QWidget* setUpSkinnedDialog(QDialog& dialog, const QString& objectName, QSize size,
                            const QString& title);

}  // namespace kvr
