// The sort run: "Trier" empties the selection and starts the run's timer; each
// tick moves the file list on by one photo, whose date is cut, matched against
// the criteria and, when it agrees, recorded in the selection, the status box
// and the count.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <memory>
#include <string>

#include "exif/head_reader.h"

#include "exif/text_list.h"
#include "selection/criteria_controls.h"
#include "selection/photo_date.h"

namespace ordalis {

class FileList;
class PhotoCount;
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

  // readHead: how each photo's head is read, PhotoHead::Read unless a test holds it.
  explicit SortRun(const Controls& controls, HeadReader::ReadHead readHead = {});
  // Stops the reading ahead without waiting on the reads in flight.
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
  // The folder's path in the file system's encoding, followed by "/".
  const std::string& FolderBytes();
  // Whether the photo at index is read, its reading then kept for its analysis;
  // its head and those after it in the list are read ahead.
  bool ReadyAt(int index);
  // The tick's pace: as fast as the window allows while photos come, once a
  // millisecond while a photo is long on its way.
  void Wait(bool waiting);
  void MatchPhotoDate();
  DateCriteria ReadCriteria() const;

  const Controls c_;

  // The folder last walked, and its encoded form followed by "/".
  QString folder_;
  std::string folderBytes_;
  // Rewritten for every file; a path in the file system's own encoding.
  std::string photoPath_;
  PhotoDate photoDate_;
  // Reads the photos after the current one while the ticks analyse the one
  // before: a tick never waits on the medium. Made afresh whenever the photo a
  // tick takes is not the one it would hand out next.
  const HeadReader::ReadHead readHead_;
  std::unique_ptr<HeadReader> reader_;
  // The photo the tick found read, until its analysis.
  const HeadReader::Photo* ready_ = nullptr;
  std::string readyPath_;
  // The tick's interval while photos come without a wait, kept while the
  // ticks slow down for one that does not come; and since when they wait.
  int pace_ = -1;
  QElapsedTimer waitingSince_;
};

}  // namespace ordalis
