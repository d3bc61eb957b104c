#include "backup/save.h"

#include <QFile>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <chrono>
#include <future>
#include <utility>
#include <vector>

#include "backup/inside_backup.h"
#include "backup/save_job.h"
#include "selection/selection.h"
#include "toolkit/frame.h"
#include "toolkit/run_timer.h"
#include "toolkit/status_box.h"

namespace ordalis {
namespace {

constexpr char kSelectionInBackup[] =
    "Enregistrement impossible : des photos sélectionnées se trouvent dans le répertoire de "
    "sauvegarde.";
constexpr char kProgress[] = "\r\n\r\nEnregistrement en cours : %1 / %2";
constexpr char kFlushing[] = "\r\n\r\nÉcriture sur le disque…";
constexpr char kNothingToSave[] = "Aucune photo ne correspond à la recherche.";
// Letter for letter: "fichier" where a folder is meant, the name's apostrophe,
// the two blanks before "ATTENTION".
constexpr char kSaved[] =
    "Retrouvez le fichier de sauvegarde dans le répertoire Ordalis'\r\n"
    "  ATTENTION\r\n"
    "celui-ci est effacé et remplacé à chaque nouvel enregistrement.";
constexpr char kFolderNotMade[] =
    "Enregistrement impossible : le répertoire de sauvegarde n'a pas pu être créé (%1).";
constexpr char kNotFlushed[] =
    "Enregistrement incomplet : les photos n'ont pas pu être écrites sur le disque (%1).";
constexpr char kOneNotCopied[] = "Enregistrement incomplet : 1 photo sur %1 non copiée (%2).";
constexpr char kSomeNotCopied[] = "Enregistrement incomplet : %1 photos sur %2 non copiées (%3).";
constexpr char kNotRemoved[] =
    "Enregistrement incomplet : l'ancienne sauvegarde n'a pas pu être effacée entièrement (%1).";
constexpr char kBusy[] =
    "Enregistrement impossible : un autre enregistrement est en cours dans ce répertoire.";
constexpr char kRemoved[] =
    "Enregistrement incomplet : le répertoire de sauvegarde a été supprimé pendant "
    "l'enregistrement.";
constexpr char kMoved[] =
    "Enregistrement incomplet : le répertoire de sauvegarde a été déplacé ou remplacé pendant "
    "l'enregistrement.";
constexpr char kFolderLine[] = "Répertoire de sauvegarde : ";
constexpr char kMovedToLine[] = "Photos enregistrées dans : ";
constexpr char kSavedAsLine[] = "Enregistrée sous : %1 (%2)";
constexpr char kNotCopiedLine[] = "Non copiée : ";
constexpr char kNotRemovedLine[] = "Non effacé : ";
// Letter for letter: the plural even for one photo.
constexpr char kPhotosSaved[] = "photos enregistrées";
constexpr char kLineBreak[] = "\r\n";

QString Utf8(const char* text) { return QString::fromUtf8(text); }
QString Path(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
QString Text(Cause cause) {
  const std::string_view text = CauseText(cause);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Causes(const std::vector<Cause>& causes) {
  QString joined;
  for (const Cause cause : causes) {
    if (!joined.isEmpty()) joined += QStringLiteral(", ");
    joined += Text(cause);
  }
  return joined;
}

}  // namespace

Save::Save(Controls controls) : c_(std::move(controls)) {
  // The progress changes with every photo; the box shows it once a frame, and
  // the report, once there, within a frame.
  progressTimer_.setInterval(kFrameMilliseconds);
  connect(&progressTimer_, &QTimer::timeout, this, &Save::Watch);
}

Save::~Save() { Quit(); }

void Save::Quit() {
  if (!worker_.joinable()) return;
  SaveProgress& progress = job_->Progress();
  progress.stop = true;
  progressTimer_.stop();
  // A copy under way, or the removal of one entry, ends soon; a flush may take
  // long, and the program that is ending need not wait for it, since the system
  // finishes it anyway. A save that looked at the stop just before it was set
  // is flushing soon after: the wait ends on whichever comes first.
  constexpr std::chrono::milliseconds kLook(2);
  while (report_.wait_for(kLook) != std::future_status::ready) {
    if (progress.flushing) {
      worker_.detach();
      return;
    }
  }
  worker_.join();
}

void Save::CmdEnregistre_Click() {
  // One save at a time: the button is held during a save, and a call made
  // meanwhile from code is not a click.
  if (job_) return;

  std::vector<std::string> photos = c_.selection.Paths();
  if (photos.empty()) {
    // Nothing to save: the last backup is left as it is.
    c_.statusBox.SetText(Utf8(kNothingToSave));
    return;
  }
  if (AnyPhotoInside(photos, c_.backupFolder)) {
    c_.statusBox.SetText(Utf8(kSelectionInBackup));
    return;
  }

  // The selection is taken as it stands now; the run would only add photos that
  // this save leaves out.
  c_.timer.stop();
  HoldControls();

  job_ = std::make_shared<SaveJob>(std::move(photos), c_.backupFolder, steps_);
  std::promise<SaveReport> promise;
  report_ = promise.get_future();
  shownProgress_.clear();
  ShowProgress();
  progressTimer_.start();
  // The thread shares the job and the report's promise, so that a flush left to
  // end alone still has them once the window has gone.
  worker_ = std::thread([job = job_, promise = std::move(promise)]() mutable { promise.set_value(job->Run()); });
}

void Save::HoldControls() {
  for (QWidget* control : {&c_.saveButton, &c_.sortButton, &c_.driveList, &c_.folderList}) {
    control->setEnabled(false);
  }
}

// "Enregistrer" is left to the selection's rule once the report has emptied it;
// a save turned away leaves the selection, and so its button, as they were.
void Save::ReleaseControls() {
  for (QWidget* control : {&c_.sortButton, &c_.driveList, &c_.folderList}) control->setEnabled(true);
  if (c_.selection.Count() > 0) c_.saveButton.setEnabled(true);
}

void Save::Watch() {
  if (!job_ || !worker_.joinable()) return;
  if (report_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    JobFinished(report_.get());
  } else {
    ShowProgress();
  }
}

void Save::ShowProgress() {
  if (!job_) return;
  const SaveProgress& progress = job_->Progress();
  const QString text = progress.flushing
                           ? Utf8(kFlushing)
                           : Utf8(kProgress)
                                 .arg(progress.handled.load(std::memory_order_relaxed))
                                 .arg(job_->Photos().size());
  if (text == shownProgress_) return;
  shownProgress_ = text;
  c_.statusBox.SetText(text);
}

void Save::JobFinished(SaveReport report) {
  worker_.join();
  progressTimer_.stop();
  const std::shared_ptr<SaveJob> job = std::move(job_);
  Report(report, static_cast<int>(job->Photos().size()));
  ReleaseControls();
  emit finished();
}

void Save::Report(const SaveReport& report, int n) {
  const QString folder = Path(c_.backupFolder);
  QString message;
  const auto line = [&message](const QString& text) {
    if (!message.isEmpty()) message += Utf8(kLineBreak);
    message += text;
  };

  if (report.busy) {
    // Nothing was done: the selection stays, for a save once the other ends.
    line(Utf8(kBusy));
    line(Utf8(kFolderLine) + folder);
    c_.statusBox.SetText(message);
    return;
  }

  if (report.Complete()) {
    line(Utf8(kSaved));
    line(folder);
  } else {
    const int notCopied = static_cast<int>(report.notCopied.size());
    if (report.folderCause != Cause::kNone) {
      line(Utf8(kFolderNotMade).arg(Text(report.folderCause)));
    } else if (report.removed) {
      line(Utf8(kRemoved));
    } else if (report.moved) {
      line(Utf8(kMoved));
    } else if (report.flushCause != Cause::kNone) {
      line(Utf8(kNotFlushed).arg(Text(report.flushCause)));
    } else if (notCopied == 1) {
      line(Utf8(kOneNotCopied).arg(n).arg(Causes(report.CopyCauses())));
    } else if (notCopied > 1) {
      line(Utf8(kSomeNotCopied).arg(notCopied).arg(n).arg(Causes(report.CopyCauses())));
    } else {
      line(Utf8(kNotRemoved).arg(Text(report.removalCause)));
    }
    line(Utf8(kFolderLine) + folder);
    if (report.moved && !report.movedTo.empty()) line(Utf8(kMovedToLine) + Path(report.movedTo));
    for (const NotCopied& photo : report.notCopied) line(Utf8(kNotCopiedLine) + Path(photo.photo));
    for (const std::string& entry : report.notRemoved) line(Utf8(kNotRemovedLine) + Path(entry));
  }
  for (const SavedAs& saved : report.savedAs) {
    line(Utf8(kSavedAsLine).arg(Path(saved.name), Path(saved.photo)));
  }

  // Copies whose flush failed may not be on the device, and those of a folder
  // removed meanwhile went with it: none is counted.
  const int saved = report.flushCause == Cause::kNone && !report.removed ? report.copied : 0;
  c_.countCaption.setText(Utf8(kPhotosSaved));
  c_.countLabel.setText(QString::number(saved));
  c_.selection.Clear();
  // A whole new text is shown from its top: the outcome's first line is in view.
  c_.statusBox.SetText(message);
}

}  // namespace ordalis
