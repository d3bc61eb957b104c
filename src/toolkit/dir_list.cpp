#include "toolkit/dir_list.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QStyle>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <optional>
#include <utility>

#include "toolkit/errand.h"
#include "toolkit/file_listing.h"
#include "toolkit/folder.h"

namespace ordalis {
namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kIndentPixels = 8;
// The listings whose entries are kept hidden, and how many entries they may
// hold together beyond the newest.
constexpr std::size_t kListingsKept = 8;
constexpr std::size_t kEntriesKept = 4096;
// What a screen reader says after the open folder's name; the other entries are
// said by their names alone.
constexpr char kOpenFolderSaid[] = ", dossier ouvert";

}  // namespace

DirList::DirList(QWidget* parent)
    : QTreeWidget(parent), lister_(&ListFolder), errands_(std::make_unique<Errands>(*this)) {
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

DirList::~DirList() = default;

void DirList::SetPath(const QString& folder) {
  const QString clean = CleanFolder(folder);
  asked_ = clean;
  pointer_.Show(*this, true);
  emit Asking(clean);
  // A folder whose listing is still on its way, as on a share that stopped
  // answering, is not asked again: its answer will do.
  if (listing_.contains(clean)) return;
  listing_.insert(clean);
  const bool asking = errands_->Run(
      [lister = lister_, bytes = QFile::encodeName(clean).toStdString()] { return lister(bytes); },
      [this, clean](std::optional<std::optional<FolderEntries>> entries) {
        listing_.remove(clean);
        // A listing that failed by an exception is a folder that cannot be listed.
        Answer(clean, entries ? std::move(*entries) : std::nullopt);
      });
  if (!asking) {
    listing_.remove(clean);
    Answer(clean, std::nullopt);
  }
}

void DirList::Answer(const QString& folder, std::optional<FolderEntries> entries) {
  // An answer for a folder no longer asked for is dropped.
  if (folder != asked_) return;
  asked_.clear();
  pointer_.Show(*this, false);
  if (!entries) {
    Fill(folders_);
    emit Refused(folder);
    // Listed anew, so that an entry gone since the last look disappears.
    if (folder != path_ && !path_.isEmpty() && asked_.isEmpty()) SetPath(path_);
    return;
  }
  const bool changed = folder != path_;
  path_ = folder;
  files_ = std::move(entries->files);
  Fill(std::move(entries->folders));
  if (changed) emit Change();
  emit Listed();
}

void DirList::Open(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  SetPath(item->data(0, kPathRole).toString());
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

// A screen reader keeps asking about the entries it was told of, and Qt hands
// each entry out as an object of its own that it never lets go, whose item must
// outlive it: an entry whose item was deleted answers every question with
// "Accessible invalid". The entries of the folders shown before are hidden, not
// deleted, and only the oldest are deleted, a few listings later.
void DirList::Retire() {
  for (int i = 0; i < topLevelItemCount(); ++i) topLevelItem(i)->setHidden(true);
  while (retired_.size() > kListingsKept ||
         (retired_.size() > 1 && std::accumulate(retired_.begin(), retired_.end(), std::size_t{0}) >
                                     kEntriesKept)) {
    delete takeTopLevelItem(0);
    retired_.pop_front();
  }
}

void DirList::Fill(std::vector<std::string> folders) {
  folders_ = folders;
  Retire();
  const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);

  // The chain from the root down to the current folder, one level per row, from
  // the path alone: asking the folders would wait on their device.
  QStringList chain{path_};
  for (QString up = path_; up.size() > 1;) {
    up.truncate(std::max<qsizetype>(up.lastIndexOf(u'/'), 1));
    chain.prepend(up);
  }
  QTreeWidgetItem* parent = nullptr;
  for (const QString& folder : chain) {
    const QString name = folder == u'/' ? folder : folder.mid(folder.lastIndexOf(u'/') + 1);
    auto* item = parent == nullptr ? new QTreeWidgetItem(this) : new QTreeWidgetItem(parent);
    item->setText(0, name);
    item->setIcon(0, openIcon);
    item->setData(0, kPathRole, folder);
    // The chain down to the current folder is open, as its icons show, with or
    // without subfolders; a screen reader reads each entry so.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    item->setExpanded(true);
    parent = item;
  }
  QTreeWidgetItem* current = parent;
  if (current != nullptr) {
    current->setData(0, Qt::AccessibleTextRole, current->text(0) + QString::fromUtf8(kOpenFolderSaid));
  }

  QStringList subfolders;
  for (const std::string& name : folders) subfolders.append(QFile::decodeName(QByteArray::fromStdString(name)));
  std::sort(subfolders.begin(), subfolders.end(), NameLess);
  const QString prefix = path_.endsWith(u'/') ? path_ : path_ + u'/';
  for (const QString& name : subfolders) {
    auto* item = new QTreeWidgetItem(current);
    item->setText(0, name);
    item->setIcon(0, closedIcon);
    item->setData(0, kPathRole, prefix + name);
    // Closed, as its icon shows: it opens by Enter or a double click.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  retired_.push_back(static_cast<std::size_t>(chain.size() + subfolders.size()));
  setCurrentItem(current);
  scrollToItem(current);
}

}  // namespace ordalis
