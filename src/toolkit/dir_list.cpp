#include "toolkit/dir_list.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QDir>
#include <QDirIterator>
#include <QMetaObject>
#include <QStyle>

#include <algorithm>

#include "toolkit/folder.h"

namespace ordalis {
namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kIndentPixels = 8;
// What a screen reader says after the open folder's name; the other entries are
// said by their names alone.
constexpr char kOpenFolderSaid[] = ", dossier ouvert";

}  // namespace

DirList::DirList(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setIndentation(kIndentPixels);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(this, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item, int) { Open(item); });
}

bool DirList::SetPath(const QString& folder) {
  const QString clean = CleanFolder(folder);
  if (!CanList(clean)) return false;
  const bool changed = clean != path_;
  path_ = clean;
  Fill();
  if (changed) emit Change();
  return true;
}

void DirList::Open(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  const QString folder = item->data(0, kPathRole).toString();
  if (SetPath(folder)) return;
  // Shown anew, so that an entry gone since the last look disappears.
  Fill();
  emit Refused(folder);
}

void DirList::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {}

// Qt tells a screen reader of the list alone when the keyboard comes to it, and
// does so once this handler has returned; the open folder, its current entry,
// is told after it, as an arrow key would tell it.
void DirList::focusInEvent(QFocusEvent* event) {
  QTreeWidget::focusInEvent(event);
  QMetaObject::invokeMethod(this, &DirList::TellOpenFolder, Qt::QueuedConnection);
}

void DirList::TellOpenFolder() {
  QTreeWidgetItem* current = currentItem();
  if (!QAccessible::isActive() || !hasFocus() || current == nullptr) return;
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this);
  QAccessibleTableInterface* table = list == nullptr ? nullptr : list->tableInterface();
  if (table == nullptr) return;
  int row = 0;
  for (QTreeWidgetItem* above = itemAbove(current); above != nullptr; above = itemAbove(above)) ++row;
  QAccessibleInterface* entry = table->cellAt(row, 0);
  if (entry == nullptr) return;
  QAccessibleEvent focus(entry, QAccessible::Focus);
  QAccessible::updateAccessibility(&focus);
}

void DirList::Fill() {
  clear();
  const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);

  // The chain from the root down to the current folder, one level per row.
  QStringList chain{path_};
  QDir dir(path_);
  while (!dir.isRoot() && dir.cdUp()) chain.prepend(dir.absolutePath());
  QTreeWidgetItem* parent = nullptr;
  for (const QString& folder : chain) {
    const QString name = QDir(folder).isRoot() ? folder : QDir(folder).dirName();
    auto* item = parent == nullptr ? new QTreeWidgetItem(this) : new QTreeWidgetItem(parent);
    item->setText(0, name);
    item->setIcon(0, openIcon);
    item->setData(0, kPathRole, folder);
    parent = item;
  }
  QTreeWidgetItem* current = parent;
  if (current != nullptr) {
    current->setData(0, Qt::AccessibleTextRole, current->text(0) + QString::fromUtf8(kOpenFolderSaid));
  }

  QStringList subfolders;
  QDirIterator it(path_, QDir::Dirs | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    it.next();
    subfolders.append(it.fileName());
  }
  std::sort(subfolders.begin(), subfolders.end(), NameLess);
  const QString prefix = path_.endsWith(u'/') ? path_ : path_ + u'/';
  for (const QString& name : subfolders) {
    auto* item = new QTreeWidgetItem(current);
    item->setText(0, name);
    item->setIcon(0, closedIcon);
    item->setData(0, kPathRole, prefix + name);
  }
  expandAll();
  setCurrentItem(current);
  scrollToItem(current);
}

}  // namespace ordalis
