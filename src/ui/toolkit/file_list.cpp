/*
 * Lists the files of one folder whose names match a set of wildcards, as a view over a string list
 * model. A new folder or pattern rereads the disk, sorts the names and drops the pick. A pick, by
 * mouse or by code, is stored and announced at once, while the highlight follows on a timer.
 * names_ and the model must hold the same rows, because index_ is used for both.
 */
#include "ui/toolkit/file_list.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringListModel>

#include <algorithm>

#include "ui/toolkit/folder.h"

namespace ordalis {
namespace {

constexpr int kFrameMilliseconds = 16;

}  // namespace

FileList::FileList(QWidget* parent) : QListView(parent), model_(new QStringListModel(this)) {
  setModel(model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  showTimer_.setSingleShot(true);
  showTimer_.setInterval(kFrameMilliseconds);
  connect(&showTimer_, &QTimer::timeout, this, &FileList::ShowSelection);
  // A user's pick goes through the same path as a pick by code.
  connect(this, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& index) { SetListIndex(index.row()); });
}

bool FileList::SetPath(const QString& folder) {
  const QString clean = CleanFolder(folder);
  if (!CanList(clean)) return false;
  path_ = clean;
  Relist();
  return true;
}

void FileList::SetPattern(const QString& patterns) {
  pattern_ = patterns;
  if (!path_.isEmpty()) Relist();
}

void FileList::Relist() {
  const QStringList patterns = SplitPatterns(pattern_);
  QStringList names;
  // Files only: no folders, no hidden entries, nothing that is not a regular
  // file once links are followed.
  QDirIterator it(path_, QDir::Files | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    it.next();
    const QString name = it.fileName();
    // One match is enough, so a name that fits both "*.jpg" and "a*" is listed once; with no
    // patterns nothing is listed.
    const bool matches = std::any_of(patterns.cbegin(), patterns.cend(), [&](const QString& p) {
      return MatchesWildcard(p, name);
    });
    if (matches) names.append(name);
  }
  std::sort(names.begin(), names.end(), NameLess);
  names_ = names;
  index_ = -1;
  model_->setStringList(names_);
  showTimer_.stop();
  ShowSelection();
}

bool FileList::SetListIndex(int index) {
  // -1 is accepted and means no pick: with three names, -1 to 2 pass, and 3 is refused without a
  // Click.
  if (index < -1 || index >= ListCount()) return false;
  index_ = index;
  // A running timer is not restarted, or a steady run of quick picks would keep putting the
  // highlight off; when it fires it shows the latest index_.
  if (!showTimer_.isActive()) showTimer_.start();
  emit Click();
  return true;
}

QString FileList::FileName() const { return List(index_); }

QString FileList::List(int index) const {
  return (index >= 0 && index < ListCount()) ? names_[index] : QString();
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
