/*
 * A frameless folder picker over the machine's drives. The tree starts with one item per fixed
 * drive that has room for the product, and each item gets its sub-folders the first time it is
 * expanded. Every item keeps its Windows path under kPathRole and a listed flag under kFilledRole,
 * and every disk access maps that path through Machine::hostPath. The dialog can preselect a start
 * path or its nearest existing ancestor, make a new folder under the current item and rename that
 * new folder in place. chooseMachineFolder runs these steps modally and returns the chosen path,
 * or an empty string.
 */
#include "ui/folder_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/text.h"
#include "i18n/language.h"
#include "install/free_space.h"
#include "install/path_filter.h"
#include "install/product_constants.h"
#include "platform/machine.h"
#include "ui/skin.h"
#include "ui/skinned_dialog.h"
#include "ui/widget_form.h"

namespace kvr {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;
constexpr QSize kSize(460, 480);

// The sub-folders of a Windows folder, sorted without regard to case.
std::vector<std::string> subFolders(const Machine& machine, const std::string& windowsFolder) {
  std::vector<std::string> names;
  const std::filesystem::path host = machine.hostPath(windowsFolder);
  // An empty host path maps to nothing on disk, so the list stays empty.
  if (host.empty()) return names;
  std::error_code error;
  // Errors go to error codes: a folder that cannot be read, or a failed step, ends the listing
  // with whatever was gathered so far.
  for (std::filesystem::directory_iterator it(host, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code typeError;
    // Links are left out even when they point at folders.
    if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
      names.push_back(it->path().filename().string());
    }
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return toUpper(a) < toUpper(b); });
  return names;
}

std::string joinWindows(const std::string& folder, const std::string& name) {
  // C: plus a backslash and Games gives C:\Games; C:\Games plus Saves gives C:\Games\Saves.
  return folder.ends_with('\\') ? folder + name : folder + "\\" + name;
}

// A folder name a person may give: not empty, none of the path field's refused characters, no
// separator, not only dots and blanks.
bool fitFolderName(const std::string& name) {
  // Names that are empty after trimming, or made only of dots and blanks such as "." or "..", are
  // refused.
  if (trimControl(name).empty() || name.find_first_not_of(". ") == std::string::npos) return false;
  if (name.find_first_of("\\:") != std::string::npos) return false;
  // If filterTypedPath changes the name, the name held a character the path field refuses.
  return filterTypedPath(name) == name;
}

QPushButton* dialogButton(QWidget* parent, const char* name, const QString& caption,
                          const char* role) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setProperty("kvrRole", QString::fromLatin1(role));
  button->setAccessibleName(caption);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

FolderDialog::FolderDialog(QWidget* owner, const Machine& machine, const QString& title,
                           const TLanguage* language)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog), machine_(machine) {
  // Without a language, a local TLanguage built once from "KVR" answers the lookups, each of which
  // passes its English default here.
  static const TLanguage english("KVR");
  const TLanguage& words = language ? *language : english;
  const std::string section = words.FormSection("frmKVRDownloader");
  QWidget* surface = setUpSkinnedDialog(*this, QStringLiteral("FolderDialog"), kSize, title);
  // Kept because makeFolder names new folders after this caption.
  newFolderName_ = toQString(words.GetMessage("M_NewFolder", "New folder"));

  auto* layout = new QVBoxLayout(surface);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(12);
  auto* heading = new QLabel(title, surface);
  heading->setObjectName(QStringLiteral("FolderDialogTitle"));
  heading->setProperty("kvrRole", QStringLiteral("caption"));
  heading->setStyleSheet(QStringLiteral("color: #ffffff; font-size: 16px;"));
  heading->setWordWrap(true);
  layout->addWidget(heading);
  tree_ = new QTreeWidget(surface);
  tree_->setObjectName(QStringLiteral("FolderTree"));
  tree_->setHeaderHidden(true);
  tree_->setAccessibleName(title);
  layout->addWidget(tree_);

  auto* row = new QHBoxLayout();
  newFolder_ = dialogButton(surface, "btnNewFolder", newFolderName_, "secondary");
  auto* ok = dialogButton(surface, "btnFolderOK", toQString(words.GetMessage("M_NoticeOK", "OK")),
                          "primary");
  auto* cancel =
      dialogButton(surface, "btnFolderCancel",
                   toQString(words.GetText(section, "btnCancel.Caption", "Cancel")), "secondary");
  ok->setDefault(true);
  row->addWidget(newFolder_);
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  layout->addLayout(row);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(newFolder_, &QPushButton::clicked, this, [this] { makeFolder(); });
  // Sub-folders are listed only when an item is first expanded, so a large drive costs nothing
  // until it is opened.
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { fill(item); });
  // Any item change reaches rename. Code that changes items blocks the tree's signals, so only the
  // user's edits get through.
  connect(tree_, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int) { rename(item); });
  // New Folder creates under the current item, so it works only while there is one.
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { newFolder_->setEnabled(current != nullptr); });

  // Only a fixed drive with room for the product can hold the destination: the checks refuse
  // every other.
  const QSignalBlocker quiet(tree_);
  for (char letter : machine_.drives()) {
    const std::string root = std::string(1, letter) + ":\\";
    // The root "C:" plus its backslash is cut to "C:" for the drive checks.
    const std::string drive = root.substr(0, 2);
    // (CheckDiskSpace is true when the drive is short of room.)
    if (!isFixedDrive(machine_, drive) || CheckDiskSpace(machine_, drive, kInstallSpaceBytes)) {
      continue;
    }
    auto* item = new QTreeWidgetItem(tree_, QStringList(toQString(root)));
    item->setData(0, kPathRole, toQString(root));
    // Every item shows an expander before its folders are known; fill removes it when none turn
    // up.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  newFolder_->setEnabled(false);
}

void FolderDialog::fill(QTreeWidgetItem* item) {
  // The flag makes each item list its folders only once, however often it is expanded.
  if (item->data(0, kFilledRole).toBool()) return;
  item->setData(0, kFilledRole, true);
  // The item's Windows path, such as C:\Games, is what subFolders maps to the host.
  const std::string folder = toStdString(item->data(0, kPathRole).toString());
  const std::vector<std::string> names = subFolders(machine_, folder);
  const QSignalBlocker quiet(tree_);
  for (const std::string& name : names) {
    auto* child = new QTreeWidgetItem(item, QStringList(toQString(name)));
    child->setData(0, kPathRole, toQString(joinWindows(folder, name)));
    child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  if (names.empty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

std::string FolderDialog::chosenPath() const {
  const QTreeWidgetItem* item = tree_->currentItem();
  // Empty when no item is current.
  return item ? toStdString(item->data(0, kPathRole).toString()) : std::string();
}

bool FolderDialog::select(const std::string& windowsPath) {
  const QStringList parts = toQString(windowsPath).split(QLatin1Char('\\'));
  QTreeWidgetItem* item = nullptr;
  for (const QString& part : parts) {
    // Empty parts, from a leading, trailing or doubled backslash, are skipped.
    if (part.isEmpty()) continue;
    // Top-level texts end in a backslash, so the first part "C:" is matched with a backslash
    // added; deeper parts are matched as plain names, without regard to case.
    const QString wanted = item ? part : part + QLatin1Char('\\');
    QTreeWidgetItem* next = nullptr;
    const int count = item ? item->childCount() : tree_->topLevelItemCount();
    for (int i = 0; i < count && !next; ++i) {
      QTreeWidgetItem* candidate = item ? item->child(i) : tree_->topLevelItem(i);
      if (candidate->text(0).compare(wanted, Qt::CaseInsensitive) == 0) next = candidate;
    }
    if (!next) return false;
    item = next;
    // The item is filled before the next part searches its children.
    fill(item);
    item->setExpanded(true);
  }
  // A path made only of separators matches nothing.
  if (!item) return false;
  tree_->setCurrentItem(item);
  tree_->scrollToItem(item);
  return true;
}

bool FolderDialog::selectNearest(const std::string& windowsPath) {
  std::string path = trimControl(windowsPath);
  while (!path.empty()) {
    if (select(path)) return true;
    // Searching from size - 2 skips a trailing backslash: C:\A\B cuts back to C:\A and then to the
    // drive root, where no backslash is left to cut at.
    const std::size_t cut = path.find_last_of('\\', path.size() - 2);
    if (cut == std::string::npos) return false;
    path.resize(cut + 1);
  }
  return false;
}

bool FolderDialog::makeFolder() {
  QTreeWidgetItem* parent = tree_->currentItem();
  if (!parent) return false;
  // Filling first means a later expand will not list the new child a second time.
  fill(parent);
  const std::string folder = toStdString(parent->data(0, kPathRole).toString());
  std::string name = toStdString(newFolderName_);
  std::error_code error;
  // The first free name wins: "New folder", then "New folder (2)", "New folder (3)" and so on.
  for (int n = 2; std::filesystem::exists(machine_.hostPath(joinWindows(folder, name)), error);
       ++n) {
    name = toStdString(newFolderName_) + " (" + std::to_string(n) + ")";
  }
  const std::string path = joinWindows(folder, name);
  // This also fails when the folder appeared on disk in the meantime; the tree is left unchanged
  // then.
  if (!std::filesystem::create_directory(machine_.hostPath(path), error)) return false;
  const QSignalBlocker quiet(tree_);
  auto* child = new QTreeWidgetItem(parent, QStringList(toQString(name)));
  child->setData(0, kPathRole, toQString(path));
  // A new folder is empty, so it counts as already listed.
  child->setData(0, kFilledRole, true);
  // Editable marks the items made here, and rename acts on no others.
  child->setFlags(child->flags() | Qt::ItemIsEditable);
  parent->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  parent->setExpanded(true);
  tree_->setCurrentItem(child);
  // Editing starts only while the dialog is on screen; otherwise the item keeps its default name.
  if (isVisible()) tree_->editItem(child);
  return true;
}

void FolderDialog::rename(QTreeWidgetItem* item) {
  // Only a folder made here is renamed, and only when its name was edited.
  if (!(item->flags() & Qt::ItemIsEditable)) return;
  const std::string oldPath = toStdString(item->data(0, kPathRole).toString());
  const std::string name = toStdString(item->text(0));
  const std::size_t cut = oldPath.find_last_of('\\');
  // The new name replaces everything after the old path's last backslash.
  const std::string newPath = oldPath.substr(0, cut + 1) + name;
  std::error_code error;
  // Blocked so that putting the old text back below does not call rename again.
  const QSignalBlocker quiet(tree_);
  if (newPath == oldPath) return;
  if (!fitFolderName(name) || std::filesystem::exists(machine_.hostPath(newPath), error)) {
    // A refused name puts the old name back, and the path is left as it was.
    item->setText(0, toQString(oldPath.substr(cut + 1)));
    return;
  }
  // The stored path changes only after the rename on disk succeeded, so the tree and the disk
  // agree.
  std::filesystem::rename(machine_.hostPath(oldPath), machine_.hostPath(newPath), error);
  if (error) {
    item->setText(0, toQString(oldPath.substr(cut + 1)));
    return;
  }
  item->setData(0, kPathRole, toQString(newPath));
}

std::string chooseMachineFolder(QWidget* owner, const Machine& machine, const std::string& title,
                                const std::string& startPath, const TLanguage* language) {
  FolderDialog dialog(owner, machine, toQString(title), language);
  // With an empty start path nothing is selected, so OK returns an empty path unless a folder is
  // picked.
  if (!startPath.empty()) dialog.selectNearest(startPath);
  // Cancel or closing the dialog gives an empty string, just as an empty choice does.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.chosenPath();
}

}  // namespace kvr
