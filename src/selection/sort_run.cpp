#include "selection/sort_run.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <cstddef>

#include "exif/read_exif.h"
#include "toolkit/file_list.h"
#include "toolkit/run_timer.h"
#include "toolkit/status_box.h"

namespace ordalis {
namespace {

const QString kOnePhotoSelected = QStringLiteral("photo sélectionnée");
const QString kPhotosSelected = QStringLiteral("photos sélectionnées");

}  // namespace

SortRun::SortRun(const Controls& controls) : c_(controls) {}

void SortRun::CmdTri_Click() {
  c_.TxtDate.SetText(QString());
  // Raises File1's Click; during a walk the path then ends with "/", names no
  // photo, and nothing is kept from it.
  c_.File1.SetListIndex(-1);
  c_.Label4.setVisible(true);
  c_.Label4.setText(kOnePhotoSelected);
  c_.SelectionCount = 0;
  c_.LblNbrphot.setText(QStringLiteral("0"));
  c_.List1.Clear();
  c_.Timer1.start();
  c_.CmdEnregistre.setEnabled(false);
}

// The timer stays on after the last file: the run is over only once saved. It
// rests meanwhile, since every further tick would find nothing to read.
void SortRun::Timer1_Timer() {
  const int index = c_.File1.ListIndex();
  if (index < c_.File1.ListCount() - 1) c_.File1.SetListIndex(index + 1);
  if (c_.File1.ListIndex() >= c_.File1.ListCount() - 1) c_.Timer1.Rest();
}

void SortRun::FolderChanged() { c_.Timer1.Wake(); }

void SortRun::File1_Click() {
  // In the file system's own encoding, byte for byte. The folder's part is the
  // same for every photo of a walk and is encoded once.
  const QString folder = c_.File1.Path();
  if (folder != folder_ || folderBytes_.empty()) {
    folder_ = folder;
    folderBytes_ = QFile::encodeName(folder + QLatin1Char('/')).toStdString();
  }
  photoPath_.assign(folderBytes_).append(c_.File1.FileNameBytes());
  AnalysePhoto();
}

void SortRun::AnalysePhoto() {
  if (!c_.Timer1.isActive()) return;
  ReadExif(photoPath_, c_.LstExif);
  photoDate_ = CutPhotoDate(c_.LstExif);
  MatchPhotoDate();
}

// Read for every photo, so that a criterion changed between two ticks applies
// from the next photo on.
DateCriteria SortRun::ReadCriteria() const {
  return DateCriteria{c_.Criteria.CheckJ.isChecked(),
                      c_.Criteria.CheckM.isChecked(),
                      c_.Criteria.CheckA.isChecked(),
                      c_.Criteria.TxtJour.text().toStdString(),
                      c_.Criteria.TxtMois.text().toStdString(),
                      c_.Criteria.TxtAnnee.text().toStdString()};
}

void SortRun::MatchPhotoDate() {
  if (!DateAgrees(photoDate_, ReadCriteria())) return;

  ++c_.SelectionCount;
  c_.List1.AddItem(photoPath_);
  c_.TxtDate.AppendText(QString::fromStdString(StatusLine(photoDate_)));
  c_.LblNbrphot.setText(QString::number(c_.SelectionCount));
  c_.Label4.setText(kPhotosSelected);
  c_.CmdEnregistre.setEnabled(true);
}

}  // namespace ordalis
