#include "ui/folder_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/text.h"
#include "platform/machine.h"
#include "ui/skin.h"
#include "ui/widget_form.h"

namespace kvr {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;

// The sub-folders of a Windows folder, sorted without regard to case.
std::vector<std::string> subFolders(const Machine& machine, const std::string& windowsFolder) {
  std::vector<std::string> names;
  const std::filesystem::path host = machine.hostPath(windowsFolder);
  if (host.empty()) return names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(host, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code typeError;
    if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
      names.push_back(it->path().filename().string());
    }
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return toUpper(a) < toUpper(b); });
  return names;
}

std::string joinWindows(const std::string& folder, const std::string& name) {
  return folder.ends_with('\\') ? folder + name : folder + "\\" + name;
}

}  // namespace

FolderDialog::FolderDialog(QWidget* owner, const Machine& machine, const QString& title)
    : QDialog(owner), machine_(machine) {
  setObjectName(QStringLiteral("FolderDialog"));
  setWindowTitle(title);
  setStyleSheet(windowStyleSheet());
  resize(420, 460);
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(title, this);
  heading->setWordWrap(true);
  layout->addWidget(heading);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("FolderTree"));
  tree_->setHeaderHidden(true);
  tree_->setAccessibleName(title);
  layout->addWidget(tree_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { fill(item); });

  for (char letter : machine_.drives()) {
    const std::string root = std::string(1, letter) + ":\\";
    auto* item = new QTreeWidgetItem(tree_, QStringList(toQString(root)));
    item->setData(0, kPathRole, toQString(root));
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
}

void FolderDialog::fill(QTreeWidgetItem* item) {
  if (item->data(0, kFilledRole).toBool()) return;
  item->setData(0, kFilledRole, true);
  const std::string folder = toStdString(item->data(0, kPathRole).toString());
  const std::vector<std::string> names = subFolders(machine_, folder);
  for (const std::string& name : names) {
    auto* child = new QTreeWidgetItem(item, QStringList(toQString(name)));
    child->setData(0, kPathRole, toQString(joinWindows(folder, name)));
    child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  if (names.empty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

std::string FolderDialog::chosenPath() const {
  const QTreeWidgetItem* item = tree_->currentItem();
  return item ? toStdString(item->data(0, kPathRole).toString()) : std::string();
}

bool FolderDialog::select(const std::string& windowsPath) {
  const QStringList parts = toQString(windowsPath).split(QLatin1Char('\\'));
  QTreeWidgetItem* item = nullptr;
  for (const QString& part : parts) {
    if (part.isEmpty()) continue;
    const QString wanted = item ? part : part + QLatin1Char('\\');
    QTreeWidgetItem* next = nullptr;
    const int count = item ? item->childCount() : tree_->topLevelItemCount();
    for (int i = 0; i < count && !next; ++i) {
      QTreeWidgetItem* candidate = item ? item->child(i) : tree_->topLevelItem(i);
      if (candidate->text(0).compare(wanted, Qt::CaseInsensitive) == 0) next = candidate;
    }
    if (!next) return false;
    item = next;
    fill(item);
    item->setExpanded(true);
  }
  if (!item) return false;
  tree_->setCurrentItem(item);
  return true;
}

std::string chooseMachineFolder(QWidget* owner, const Machine& machine, const std::string& title) {
  FolderDialog dialog(owner, machine, toQString(title));
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.chosenPath();
}

}  // namespace kvr
