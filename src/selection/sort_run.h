// The sort run: "Trier" empties the selection and starts the run's timer; each
// tick moves the file list on by one photo, whose date is cut, matched against
// the criteria and, when it agrees, recorded in the selection, the status box
// and the count.
#pragma once

#include <QString>

#include <string>

#include "exif/text_list.h"
#include "selection/criteria_controls.h"
#include "selection/photo_date.h"

class QLabel;

namespace ordalis {

class FileList;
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
    QLabel& countLabel;
    QLabel& countCaption;
    // Only read, once per photo.
    CriteriaControls criteria;
  };

  explicit SortRun(const Controls& controls);

  void CmdTri_Click();
  void Timer1_Timer();
  // Raised by the file list inside every setting of its current index.
  void File1_Click();
  // After a change of folder: a run that had read every file walks the new one.
  void FolderChanged();

 private:
  void AnalysePhoto();
  void MatchPhotoDate();
  DateCriteria ReadCriteria() const;

  const Controls c_;

  // The folder last walked, and its encoded form followed by "/".
  QString folder_;
  std::string folderBytes_;
  // Rewritten for every file; a path in the file system's own encoding.
  std::string photoPath_;
  PhotoDate photoDate_;
};

}  // namespace ordalis
