#include "backup/save.h"

#include <QFile>
#include <QString>
#include <QWidget>

#include <chrono>
#include <future>
#include <utility>
#include <vector>

#include "backup/inside_backup.h"
#include "backup/save_outcome.h"
#include "backup/save_job.h"
#include "selection/photo_count.h"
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
constexpr char kLineBreak[] = "\r\n";

QString Utf8(const char* text) { return QString::fromUtf8(text); }
// The outcome's lines hold the paths in the file system's own bytes.
QString Decoded(const std::string& text) {
  return QFile::decodeName(QByteArray::fromStdString(text));
}

}  // namespace

Save::Save(Controls controls) : c_(std::move(controls)) {
  // The progress changes with every photo; the box shows it once a frame, and
  // the report, once there, within a frame.
  progressTimer_.setInterval(kFrameMilliseconds);
  connect(&progressTimer_, &QTimer::timeout, this, &Save::Watch);
  connect(&c_.selection, &Selection::changed, this, &Save::ShowSaveRule);
  ShowSaveRule();
}

Save::~Save() { Quit(); }

void Save::Quit() {
  if (!worker_.joinable()) return;
  job_->Progress().stop = true;
  progressTimer_.stop();
  // The window goes at once, whatever the device does: the thread owns the
  // job and the report's promise, and ends alone once the step under way has
  // returned. What it counted stays true; a copy it leaves under a temporary
  // name goes with the next save's removal of the old content.
  worker_.detach();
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
  job_ = std::make_shared<SaveJob>(std::move(photos), c_.backupFolder, steps_);
  HoldControls();
  std::promise<SaveReport> promise;
  report_ = promise.get_future();
  shownProgress_.clear();
  ShowProgress();
  progressTimer_.start();
  // The thread shares the job and the report's promise, so that a step left to
  // end alone still has them once the window has gone.
  worker_ = std::thread([job = job_, promise = std::move(promise)]() mutable { promise.set_value(job->Run()); });
}

void Save::HoldControls() {
  for (QWidget* control : {&c_.sortButton, &c_.driveList, &c_.folderList}) control->setEnabled(false);
  ShowSaveRule();
}

// A save turned away leaves the selection, and so its button, as they were.
void Save::ReleaseControls() {
  for (QWidget* control : {&c_.sortButton, &c_.driveList, &c_.folderList}) control->setEnabled(true);
  ShowSaveRule();
}

// "Enregistrer" is enabled exactly while the selection holds a photo, and grey
// for the length of a save.
void Save::ShowSaveRule() { c_.saveButton.setEnabled(!job_ && c_.selection.Count() > 0); }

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
  Report(report, job->Photos());
  ReleaseControls();
  emit finished();
}

void Save::Report(const SaveReport& report, const std::vector<std::string>& photos) {
  QString message;
  for (const std::string& line : OutcomeLines(report, c_.backupFolder, photos)) {
    if (!message.isEmpty()) message += Utf8(kLineBreak);
    message += Decoded(line);
  }
  // A save turned away, or that could not fit, did nothing: the selection
  // stays, for a save once the other ends or room is made.
  if (!ChangedNothing(EndingOf(report))) {
    c_.count.Saved(SavedCount(report));
    c_.selection.Clear();
  }
  // A whole new text is shown from its top: the outcome's first line is in view.
  c_.statusBox.SetText(message);
}

}  // namespace ordalis
