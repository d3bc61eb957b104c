#include "selection/sort_run.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

#include "exif/head_reader.h"
#include "exif/photo_head.h"
#include "exif/read_exif.h"
#include "selection/photo_count.h"
#include "selection/selection.h"
#include "toolkit/file_list.h"
#include "toolkit/run_timer.h"
#include "toolkit/status_box.h"

namespace ordalis {
SortRun::SortRun(const Controls& controls) : c_(controls) {}

SortRun::~SortRun() = default;

void SortRun::CmdTri_Click() {
  c_.statusBox.SetText(QString());
  // Raises the file list's Click; while walking the path then ends with "/",
  // names no photo, and nothing is kept from it.
  c_.fileList.SetListIndex(-1);
  c_.count.RunStarted();
  c_.selection.Clear();
  c_.timer.start();
}

// Once the last file is read the run is walked: the timer stays on, since the
// run is over only once saved, but rests, since every further tick would find
// nothing to read.
void SortRun::Timer1_Timer() {
  const int index = c_.fileList.ListIndex();
  if (index < c_.fileList.ListCount() - 1) c_.fileList.SetListIndex(index + 1);
  if (c_.fileList.ListIndex() >= c_.fileList.ListCount() - 1) c_.timer.Rest();
}

// Walked or walking, the run walks the new folder from its first file; idle, it
// stays idle.
// The photos read ahead are the old folder's: let go at once.
void SortRun::FolderChanged() {
  reader_.reset();
  c_.timer.Wake();
}

void SortRun::Quit() { reader_.reset(); }

void SortRun::File1_Click() {
  // In the file system's own encoding, byte for byte. The folder's part is the
  // same for every photo of a walk and is encoded once.
  const QString folder = c_.fileList.Path();
  if (folder != folder_ || folderBytes_.empty()) {
    folder_ = folder;
    folderBytes_ = QFile::encodeName(folder + QLatin1Char('/')).toStdString();
  }
  photoPath_.assign(folderBytes_).append(c_.fileList.FileNameBytes());
  AnalysePhoto();
}

void SortRun::AnalysePhoto() {
  // Only a run that was started and not yet saved reads photos.
  if (c_.timer.state() == RunTimer::State::kIdle) {
    reader_.reset();
    return;
  }
  if (c_.fileList.ListIndex() < 0) {
    // The folder itself: nothing to read ahead.
    ReadExif(photoPath_, c_.metadataList);
  } else {
    ReadExif(CurrentHead(), c_.metadataList);
    // Once the last head is handed out, nothing is left to read.
    if (reader_->Upcoming() == nullptr) reader_.reset();
  }
  photoDate_ = CutPhotoDate(c_.metadataList);
  MatchPhotoDate();
}

const PhotoHead& SortRun::CurrentHead() {
  const std::string* upcoming = reader_ ? reader_->Upcoming() : nullptr;
  if (upcoming == nullptr || *upcoming != photoPath_) {
    reader_.reset();
    std::vector<std::string> paths;
    const int count = c_.fileList.ListCount();
    paths.reserve(static_cast<std::size_t>(count - c_.fileList.ListIndex()));
    for (int i = c_.fileList.ListIndex(); i < count; ++i) {
      paths.emplace_back(folderBytes_).append(c_.fileList.ListBytes(i));
    }
    reader_ = std::make_unique<HeadReader>(std::move(paths));
  }
  return *reader_->Next();
}

// Read for every photo, so that a criterion changed between two ticks applies
// from the next photo on.
DateCriteria SortRun::ReadCriteria() const {
  const CriteriaControls& c = c_.criteria;
  return DateCriteria{c.day.onSwitch.isChecked(),
                      c.month.onSwitch.isChecked(),
                      c.year.onSwitch.isChecked(),
                      c.day.valueBox.text().toStdString(),
                      c.month.valueBox.text().toStdString(),
                      c.year.valueBox.text().toStdString()};
}

void SortRun::MatchPhotoDate() {
  if (!DateAgrees(photoDate_, ReadCriteria())) return;

  c_.selection.Add(photoPath_);
  c_.statusBox.AppendText(QString::fromStdString(StatusLine(photoDate_)));
  c_.count.Selected(c_.selection.Count());
}

}  // namespace ordalis
