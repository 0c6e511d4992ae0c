// "Browse...": a folder chooser over the machine's own drives and folders, in the installer's
// skin and language. It shows and answers Windows paths ("C:\Program Files\Kelvra"), never the
// files of the system it runs on; it lists only the drives a destination may lie on (fixed
// ones), opens at the folder the path field names, and can make a new folder.
#pragma once

#include <QDialog>

#include <string>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kvr {

class Machine;
class TLanguage;

class FolderDialog final : public QDialog {
  Q_OBJECT

 public:
  // language: the window's (English when null).
  FolderDialog(QWidget* owner, const Machine& machine, const QString& title,
               const TLanguage* language = nullptr);
  // The chosen folder ("C:\" for a drive, "C:\Games" below it); empty when none is selected.
  std::string chosenPath() const;
  // Selects the folder with this Windows path (expanding its parents); false when not found.
  bool select(const std::string& windowsPath);
  // Selects the deepest existing folder of the path (a destination that is not made yet opens at
  // its nearest parent); false when not even its drive is listed.
  bool selectNearest(const std::string& windowsPath);
  // Makes a new folder under the selected one and selects it, its name open for editing; false
  // when it could not be made.
  bool makeFolder();

 private:
  void fill(QTreeWidgetItem* item);
  void rename(QTreeWidgetItem* item);

  const Machine& machine_;
  QString newFolderName_;
  QTreeWidget* tree_ = nullptr;
  QPushButton* newFolder_ = nullptr;
};

// Shows the dialog modally, opened at startPath; the chosen path, or empty when cancelled.
std::string chooseMachineFolder(QWidget* owner, const Machine& machine, const std::string& title,
                                const std::string& startPath = {},
                                const TLanguage* language = nullptr);

}  // namespace kvr
