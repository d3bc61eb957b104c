#include "selection/sort_run.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "exif/number_text.h"
#include "exif/read_exif.h"
#include "selection/photo_count.h"
#include "selection/selection.h"
#include "toolkit/file_list.h"
#include "toolkit/run_timer.h"
#include "toolkit/status_box.h"

namespace ordalis {
namespace {
constexpr int kPatientMilliseconds = 20;
}  // namespace

SortRun::SortRun(const Controls& controls, HeadReader::ReadHead readHead)
    : c_(controls), readHead_(std::move(readHead)) {}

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
// The next photo is taken only once its reading is in memory: the window's
// thread never waits on the medium, and the file list never shows a photo that
// is not analysed.
// While another folder's listing is on its way, the run waits for it rather
// than walk the files of the folder it leaves.
void SortRun::Timer1_Timer() {
  if (c_.fileList.Listing()) {
    Wait(true);
    return;
  }
  const int index = c_.fileList.ListIndex();
  if (index < c_.fileList.ListCount() - 1) {
    const bool ready = ReadyAt(index + 1);
    Wait(!ready);
    if (!ready) return;
    c_.fileList.SetListIndex(index + 1);
  }
  if (c_.fileList.ListIndex() >= c_.fileList.ListCount() - 1) {
    Wait(false);
    c_.timer.Rest();
  }
}

void SortRun::Wait(bool waiting) {
  if (!waiting) {
    waitingSince_.invalidate();
    if (pace_ >= 0) c_.timer.setInterval(pace_);
    pace_ = -1;
    return;
  }
  // A photo from the page cache is a moment away: the ticks keep their pace.
  // One still missing after a while is on a slow or held device: the ticks
  // then look again after a twentieth of the wait so far, a millisecond at
  // least and 50 at most, so that a long wait, a held read, costs no core and
  // the run loses at most a twentieth of it once the photo comes.
  if (!waitingSince_.isValid()) waitingSince_.start();
  const qint64 waited = waitingSince_.elapsed();
  if (waited < kPatientMilliseconds) return;
  if (pace_ < 0) pace_ = c_.timer.interval();
  c_.timer.setInterval(std::max(pace_, static_cast<int>(std::clamp<qint64>(waited / 20, 1, 50))));
}

// Walked or walking, the run walks the new folder from its first file; idle, it
// stays idle.
// The photos read ahead are the old folder's: let go at once.
void SortRun::FolderChanged() {
  ready_ = nullptr;
  reader_.reset();
  c_.timer.Wake();
}

void SortRun::Quit() {
  ready_ = nullptr;
  reader_.reset();
}

const std::string& SortRun::FolderBytes() {
  // In the file system's own encoding, byte for byte. The folder's part is the
  // same for every photo of a walk and is encoded once.
  const QString folder = c_.fileList.Path();
  if (folder != folder_ || folderBytes_.empty()) {
    folder_ = folder;
    folderBytes_ = QFile::encodeName(folder + QLatin1Char('/')).toStdString();
  }
  return folderBytes_;
}

void SortRun::File1_Click() {
  photoPath_.assign(FolderBytes()).append(c_.fileList.FileNameBytes());
  AnalysePhoto();
}

void SortRun::AnalysePhoto() {
  // Only a run that was started and not yet saved reads photos.
  if (c_.timer.state() == RunTimer::State::kIdle) {
    ready_ = nullptr;
    reader_.reset();
    return;
  }
  const int index = c_.fileList.ListIndex();
  if (index < 0) {
    // The folder itself, by a path ending in "/": a folder, or nothing once it
    // has gone; read, either is the one line of a file that is not a photo.
    // Told without opening it, which would wait on the folder's device.
    c_.metadataList.Clear();
    c_.metadataList.AddItem(kNotJpeg);
  } else {
    // A photo selected otherwise than by a tick is analysed only if it is read
    // already: the run's own ticks take it anyway.
    if (!ReadyAt(index)) return;
    if (ready_->metadata.ListCount() == 0) {
      // Its reading failed on the reader's thread: told as any file that cannot be read.
      c_.metadataList.Clear();
      c_.metadataList.AddItem(kNotJpeg);
    } else {
      c_.metadataList = ready_->metadata;
    }
    ready_ = nullptr;
    // Once the last photo is handed out, nothing is left to read.
    if (reader_->Upcoming() == nullptr) reader_.reset();
  }
  photoDate_ = CutPhotoDate(c_.metadataList);
  MatchPhotoDate();
}

bool SortRun::ReadyAt(int index) {
  std::string path = FolderBytes();
  path.append(c_.fileList.ListBytes(index));
  if (ready_ != nullptr && readyPath_ == path) return true;
  const std::string* upcoming = reader_ ? reader_->Upcoming() : nullptr;
  if (upcoming == nullptr || *upcoming != path) {
    ready_ = nullptr;
    reader_.reset();
    std::vector<std::string> paths;
    const int count = c_.fileList.ListCount();
    paths.reserve(static_cast<std::size_t>(count - index));
    for (int i = index; i < count; ++i) paths.emplace_back(folderBytes_).append(c_.fileList.ListBytes(i));
    reader_ = std::make_unique<HeadReader>(std::move(paths), ReadAheadLimits{}, UserDecimalSeparator(), readHead_);
  }
  ready_ = reader_->TryNext();
  if (ready_ == nullptr) return false;
  readyPath_ = std::move(path);
  return true;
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
  c_.statusBox.AppendLine(QString::fromStdString(StatusLine(photoDate_)));
  c_.count.Selected(c_.selection.Count());
}

}  // namespace ordalis
