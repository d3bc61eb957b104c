#include "toolkit/drive_list.h"

#include <QStorageInfo>

#include <algorithm>
#include <utility>

#include "toolkit/folder.h"

namespace ordalis {
namespace {

bool Holds(const QString& root, const QString& folder) {
  if (root == u'/') return folder.startsWith(u'/');
  return folder == root || folder.startsWith(root + u'/');
}

}  // namespace

DriveList::DriveList(QWidget* parent) : QComboBox(parent), source_(&DriveList::MountedVolumes) {
  setEditable(false);
  // activated comes from the user alone, never from code setting the index.
  connect(this, &QComboBox::activated, this, &DriveList::Pick);
  Refresh();
}

QStringList DriveList::MountedVolumes() {
  QStringList roots;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (volume.isValid() && volume.isReady()) roots.append(volume.rootPath());
  }
  roots.removeDuplicates();
  std::sort(roots.begin(), roots.end(), NameLess);
  return roots;
}

void DriveList::SetVolumeSource(VolumeSource source) {
  source_ = std::move(source);
  Refresh();
}

void DriveList::Refresh() {
  const QSignalBlocker quiet(this);
  clear();
  for (const QString& root : source_()) addItem(CleanFolder(root));
  Show(drive_);
}

void DriveList::showPopup() {
  // A stick plugged in since the last look shows up when the list opens.
  Refresh();
  QComboBox::showPopup();
}

QString DriveList::DriveOf(const QString& folder) const {
  const QString clean = CleanFolder(folder);
  QString best;
  for (int row = 0; row < count(); ++row) {
    const QString root = itemText(row);
    if (Holds(root, clean) && root.size() > best.size()) best = root;
  }
  return best;
}

void DriveList::ShowDriveOf(const QString& folder) {
  const QString drive = DriveOf(folder);
  if (!drive.isEmpty()) drive_ = drive;
  Show(drive_);
}

void DriveList::Show(const QString& drive) {
  const QSignalBlocker quiet(this);
  setCurrentIndex(findText(drive));
}

void DriveList::Pick(int row) {
  const QString picked = itemText(row);
  if (picked.isEmpty() || picked == drive_) return;
  drive_ = picked;
  emit Change();
}

}  // namespace ordalis
