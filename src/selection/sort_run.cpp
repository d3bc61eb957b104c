#include "selection/sort_run.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <cstddef>

#include "exif/read_exif.h"
#include "ui/toolkit/file_list.h"
#include "ui/toolkit/run_timer.h"
#include "ui/toolkit/status_box.h"

namespace ordalis {
namespace {

const QString kOnePhotoSelected = QStringLiteral("photo sélectionnée");
const QString kPhotosSelected = QStringLiteral("photos sélectionnées");

}  // namespace

SortRun::SortRun(FileList& file1, RunTimer& timer1, TextList& lstExif, TextList& list1,
                 int& selectionCount, StatusBox& txtDate, QLabel& lblNbrphot, QLabel& label4,
                 QPushButton& cmdEnregistre, const QCheckBox& checkJ, const QCheckBox& checkM,
                 const QCheckBox& checkA, const QLineEdit& txtJour, const QLineEdit& txtMois,
                 const QLineEdit& txtAnnee)
    : file1_(file1),
      timer1_(timer1),
      lstExif_(lstExif),
      list1_(list1),
      selectionCount_(selectionCount),
      txtDate_(txtDate),
      lblNbrphot_(lblNbrphot),
      label4_(label4),
      cmdEnregistre_(cmdEnregistre),
      checkJ_(checkJ),
      checkM_(checkM),
      checkA_(checkA),
      txtJour_(txtJour),
      txtMois_(txtMois),
      txtAnnee_(txtAnnee) {}

void SortRun::CmdTri_Click() {
  txtDate_.SetText(QString());
  // Raises File1's Click; during a walk the path then ends with "/", names no
  // photo, and nothing is kept from it.
  file1_.SetListIndex(-1);
  label4_.setVisible(true);
  label4_.setText(kOnePhotoSelected);
  selectionCount_ = 0;
  lblNbrphot_.setText(QStringLiteral("0"));
  list1_.Clear();
  timer1_.start();
  cmdEnregistre_.setEnabled(false);
}

// The timer stays on after the last file: the run is over only once saved. It
// rests meanwhile, since every further tick would find nothing to read.
void SortRun::Timer1_Timer() {
  const int index = file1_.ListIndex();
  if (index < file1_.ListCount() - 1) file1_.SetListIndex(index + 1);
  if (file1_.ListIndex() >= file1_.ListCount() - 1) timer1_.Rest();
}

void SortRun::FolderChanged() { timer1_.Wake(); }

void SortRun::File1_Click() {
  // In the file system's own encoding, byte for byte. The folder's part is the
  // same for every photo of a walk and is encoded once.
  const QString folder = file1_.Path();
  if (folder != folder_ || folderBytes_.empty()) {
    folder_ = folder;
    folderBytes_ = QFile::encodeName(folder + QLatin1Char('/')).toStdString();
  }
  photoPath_.assign(folderBytes_).append(file1_.FileNameBytes());
  AnalysePhoto();
}

void SortRun::AnalysePhoto() {
  if (!timer1_.isActive()) return;
  ReadExif(photoPath_, lstExif_);
  photoDate_ = CutPhotoDate(lstExif_);
  MatchPhotoDate();
}

// Read for every photo, so that a criterion changed between two ticks applies
// from the next photo on.
DateCriteria SortRun::ReadCriteria() const {
  return DateCriteria{checkJ_.isChecked(),
                      checkM_.isChecked(),
                      checkA_.isChecked(),
                      txtJour_.text().toStdString(),
                      txtMois_.text().toStdString(),
                      txtAnnee_.text().toStdString()};
}

void SortRun::MatchPhotoDate() {
  if (!DateAgrees(photoDate_, ReadCriteria())) return;

  ++selectionCount_;
  list1_.AddItem(photoPath_);
  txtDate_.AppendText(QString::fromStdString(StatusLine(photoDate_)));
  lblNbrphot_.setText(QString::number(selectionCount_));
  label4_.setText(kPhotosSelected);
  cmdEnregistre_.setEnabled(true);
}

}  // namespace ordalis
