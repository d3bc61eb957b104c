#include "toolkit/file_list.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QMetaObject>
#include <QStringListModel>

#include <utility>

#include "toolkit/file_listing.h"
#include "toolkit/folder.h"
#include "toolkit/frame.h"

namespace ordalis {

FileList::FileList(QWidget* parent) : QListView(parent), model_(new QStringListModel(this)) {
  setModel(model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  showTimer_.setSingleShot(true);
  showTimer_.setInterval(kFrameMilliseconds);
  connect(&showTimer_, &QTimer::timeout, this, &FileList::ShowSelection);
}

void FileList::Show(const QString& folder, std::vector<std::string> files) {
  path_ = CleanFolder(folder);
  files_ = std::move(files);
  Relist();
}

void FileList::SetListing(bool listing) { pointer_.Show(*this, listing); }

void FileList::SetPattern(const QString& patterns) {
  pattern_ = patterns;
  if (!path_.isEmpty()) Relist();
}

void FileList::Relist() {
  // The same choice as ordalis-exif's, names kept as bytes: a name that is not
  // valid UTF-8 is read and copied under its own bytes, only shown otherwise.
  names_ = MatchingFiles(files_, pattern_.toStdString());
  QStringList shown;
  shown.reserve(static_cast<qsizetype>(names_.size()));
  for (const std::string& name : names_) shown.append(QString::fromUtf8(name));
  index_ = -1;
  model_->setStringList(shown);
  showTimer_.stop();
  ShowSelection();
}

bool FileList::SetListIndex(int index) {
  if (index < -1 || index >= ListCount()) return false;
  index_ = index;
  if (!showTimer_.isActive()) showTimer_.start();
  emit Click();
  return true;
}

QString FileList::FileName() const { return List(index_); }

QString FileList::List(int index) const {
  return (index >= 0 && index < ListCount()) ? QString::fromUtf8(names_[static_cast<std::size_t>(index)]) : QString();
}

std::string_view FileList::FileNameBytes() const { return ListBytes(index_); }

std::string_view FileList::ListBytes(int index) const {
  return (index >= 0 && index < ListCount()) ? std::string_view(names_[static_cast<std::size_t>(index)]) : std::string_view{};
}

// Qt tells a screen reader that the current file has the focus whenever it
// moves; a run moves it while the keyboard is elsewhere, and the reader would
// follow it away from the control the user is on.
void FileList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (hasFocus()) {
    QListView::currentChanged(current, previous);
  } else {
    QAbstractItemView::currentChanged(current, previous);
  }
}

QItemSelectionModel::SelectionFlags FileList::selectionCommand(const QModelIndex& index,
                                                                const QEvent* event) const {
  if (event != nullptr) return QItemSelectionModel::NoUpdate;
  return QListView::selectionCommand(index, event);
}

// Jumping to a name by its first letters would select it.
void FileList::keyboardSearch(const QString&) {}

// Qt tells a screen reader of the list alone when the keyboard comes to it; its
// reading cursor, on the file code chose or else on the first, is told after
// it, as an arrow key would tell it.
void FileList::focusInEvent(QFocusEvent* event) {
  QListView::focusInEvent(event);
  if (!currentIndex().isValid() && model_->rowCount() > 0) {
    selectionModel()->setCurrentIndex(model_->index(0), QItemSelectionModel::NoUpdate);
  }
  QMetaObject::invokeMethod(this, &FileList::TellReadingCursor, Qt::QueuedConnection);
}

void FileList::TellReadingCursor() {
  const QModelIndex current = currentIndex();
  if (!QAccessible::isActive() || !hasFocus() || !current.isValid()) return;
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this);
  QAccessibleTableInterface* table = list == nullptr ? nullptr : list->tableInterface();
  if (table == nullptr) return;
  QAccessibleInterface* entry = table->cellAt(current.row(), 0);
  if (entry == nullptr) return;
  QAccessibleEvent focus(entry, QAccessible::Focus);
  QAccessible::updateAccessibility(&focus);
}

void FileList::ShowSelection() {
  if (index_ < 0) {
    clearSelection();
    setCurrentIndex(QModelIndex());
    return;
  }
  const QModelIndex current = model_->index(index_);
  setCurrentIndex(current);
  scrollTo(current);
}

}  // namespace ordalis
