// The sort run: "Trier" empties the selection and starts the run's timer; each
// tick moves the file list on by one photo, whose date is cut, matched against
// the criteria and, when it agrees, recorded in the selection, the status box
// and the count.
#pragma once

#include <QString>

#include <memory>
#include <string>

#include "exif/text_list.h"
#include "selection/criteria_controls.h"
#include "selection/photo_date.h"

namespace ordalis {

class FileList;
class HeadReader;
class PhotoCount;
class PhotoHead;
class RunTimer;
class Selection;
class StatusBox;

class SortRun {
 public:
  // Everything the run may touch: its controls and the window's shared state.
  struct Controls {
    FileList& fileList;
    RunTimer& timer;
    TextList& metadataList;
    Selection& selection;
    StatusBox& statusBox;
    PhotoCount& count;
    // Only read, once per photo.
    CriteriaControls criteria;
  };

  explicit SortRun(const Controls& controls);
  // Stops the reading ahead: waits only on the reads in flight.
  ~SortRun();

  void CmdTri_Click();
  void Timer1_Timer();
  // Raised by the file list inside every setting of its current index.
  void File1_Click();
  // After a change of folder: a run that had read every file walks the new one.
  void FolderChanged();
  // On quitting: the photos read ahead are let go and no more are read.
  void Quit();

 private:
  void AnalysePhoto();
  // The current photo's head, read ahead with the photos after it in the list.
  const PhotoHead& CurrentHead();
  void MatchPhotoDate();
  DateCriteria ReadCriteria() const;

  const Controls c_;

  // The folder last walked, and its encoded form followed by "/".
  QString folder_;
  std::string folderBytes_;
  // Rewritten for every file; a path in the file system's own encoding.
  std::string photoPath_;
  PhotoDate photoDate_;
  // Reads the heads of the photos after the current one while the ticks read
  // the one before: a tick no longer waits on the medium. Made afresh whenever
  // the photo a tick reads is not the one it would hand out next.
  std::unique_ptr<HeadReader> reader_;
};

}  // namespace ordalis
