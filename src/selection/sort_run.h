// The sort run: "Trier" resets the selection and starts Timer1; each tick moves
// File1 on by one photo, whose date is cut, matched against the criteria and,
// when it agrees, recorded in the selection, the status box and the count.
#pragma once

#include <QString>

#include <string>

#include "exif/text_list.h"
#include "selection/photo_date.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ordalis {

class FileList;
class RunTimer;
class StatusBox;

class SortRun {
 public:
  // Everything the run may touch; the criteria controls are only read.
  SortRun(FileList& file1, RunTimer& timer1, TextList& lstExif, TextList& list1, int& selectionCount,
          StatusBox& txtDate, QLabel& lblNbrphot, QLabel& label4, QPushButton& cmdEnregistre,
          const QCheckBox& checkJ, const QCheckBox& checkM, const QCheckBox& checkA,
          const QLineEdit& txtJour, const QLineEdit& txtMois, const QLineEdit& txtAnnee);

  void CmdTri_Click();
  void Timer1_Timer();
  // Raised by File1 inside every setting of its current index.
  void File1_Click();
  // After a change of folder: a run that had read every file walks the new one.
  void FolderChanged();

 private:
  void AnalysePhoto();
  void MatchPhotoDate();
  DateCriteria ReadCriteria() const;

  FileList& file1_;
  RunTimer& timer1_;
  TextList& lstExif_;
  TextList& list1_;
  int& selectionCount_;
  StatusBox& txtDate_;
  QLabel& lblNbrphot_;
  QLabel& label4_;
  QPushButton& cmdEnregistre_;
  const QCheckBox& checkJ_;
  const QCheckBox& checkM_;
  const QCheckBox& checkA_;
  const QLineEdit& txtJour_;
  const QLineEdit& txtMois_;
  const QLineEdit& txtAnnee_;

  // The folder last walked, and its encoded form followed by "/".
  QString folder_;
  std::string folderBytes_;
  // Rewritten for every file; a path in the file system's own encoding.
  std::string photoPath_;
  PhotoDate photoDate_;
};

}  // namespace ordalis
