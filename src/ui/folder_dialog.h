// "Browse...": a folder chooser over the machine's own drives and folders. It shows and answers
// Windows paths ("C:\Program Files\Kelvra"), never the files of the system it runs on.
#pragma once

#include <QDialog>

#include <string>

class QTreeWidget;
class QTreeWidgetItem;
class QLabel;

namespace kvr {

class Machine;

class FolderDialog final : public QDialog {
  Q_OBJECT

 public:
  FolderDialog(QWidget* owner, const Machine& machine, const QString& title);
  // The chosen folder ("C:\" for a drive, "C:\Games" below it); empty when none is selected.
  std::string chosenPath() const;
  // Selects the folder with this Windows path (expanding its parents); false when not found.
  bool select(const std::string& windowsPath);

 private:
  void fill(QTreeWidgetItem* item);

  const Machine& machine_;
  QTreeWidget* tree_ = nullptr;
};

// Shows the dialog modally; the chosen path, or empty when cancelled.
std::string chooseMachineFolder(QWidget* owner, const Machine& machine, const std::string& title);

}  // namespace kvr
