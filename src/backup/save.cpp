#include "backup/save.h"

#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "backup/inside_backup.h"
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
constexpr char kFolderLine[] = "Répertoire de sauvegarde : ";
constexpr char kNotCopiedLine[] = "Non copiée : ";
constexpr char kNotRemovedLine[] = "Non effacé : ";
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

// Clears a flag however the scope is left.
class Raised {
 public:
  explicit Raised(bool& flag) : flag_(flag) { flag_ = true; }
  ~Raised() { flag_ = false; }
  Raised(const Raised&) = delete;
  Raised& operator=(const Raised&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// What the save's thread and the window share. The thread owns a reference of
// its own, so that a quit in the middle of a flush can leave it to finish alone.
struct Save::Job {
  std::vector<std::string> photos;
  std::string backup;
  SaveSteps steps;
  SaveProgress progress;
  SaveReport report;
  std::atomic<bool> done{false};

  // The window's waiting loop, while it waits; the thread wakes it at the end.
  std::mutex waiting;
  QEventLoop* loop = nullptr;

  void Run() {
    report = SaveSelection(photos, backup, steps, progress);
    done = true;
    const std::lock_guard<std::mutex> lock(waiting);
    if (loop != nullptr) QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
  }
};

Save::Save(Controls controls) : c_(std::move(controls)) {
  // The progress changes with every photo; the box shows it once a frame.
  progressTimer_.setInterval(kFrameMilliseconds);
  QObject::connect(&progressTimer_, &QTimer::timeout, &progressTimer_, [this] { ShowProgress(); });
}

Save::~Save() {
  if (!worker_.joinable()) return;
  job_->progress.stop = true;
  // A copy under way ends soon; a flush may take long, and the program that is
  // ending need not wait for it, since the system finishes it anyway.
  if (job_->progress.flushing && !job_->done) {
    worker_.detach();
  } else {
    worker_.join();
  }
}

void Save::HoldControls(bool held) {
  for (QWidget* control :
       {static_cast<QWidget*>(&c_.CmdEnregistre), &c_.CmdTri, &c_.Drive1, &c_.Dir1}) {
    control->setEnabled(!held);
  }
}

void Save::ShowProgress() {
  if (!job_) return;
  if (Quitting() && waitLoop_ != nullptr) {
    waitLoop_->quit();
    return;
  }
  const QString text = job_->progress.flushing
                           ? Utf8(kFlushing)
                           : Utf8(kProgress)
                                 .arg(job_->progress.handled.load(std::memory_order_relaxed))
                                 .arg(job_->photos.size());
  if (text == shownProgress_) return;
  shownProgress_ = text;
  c_.TxtDate.SetText(text);
}

void Save::CmdEnregistre_Click() {
  // Every other control is held still during a save; this guards against a click
  // already queued when the save began.
  if (saving_ || Quitting()) return;

  std::vector<std::string> photos;
  photos.reserve(static_cast<std::size_t>(c_.List1.ListCount()));
  for (int i = 0; i < c_.List1.ListCount(); ++i) photos.emplace_back(c_.List1.List(i));
  if (photos.empty()) {
    // Nothing to save: the last backup is left as it is.
    c_.TxtDate.SetText(Utf8(kNothingToSave));
    c_.CmdEnregistre.setEnabled(false);
    return;
  }
  if (AnyPhotoInside(photos, c_.BackupFolder)) {
    c_.TxtDate.SetText(Utf8(kSelectionInBackup));
    return;
  }

  const Raised saving(saving_);
  // The selection is taken as it stands now; the run would only add photos that
  // this save leaves out.
  c_.Timer1.stop();
  HoldControls(true);

  auto job = std::make_shared<Job>();
  job->photos = std::move(photos);
  job->backup = c_.BackupFolder;
  job->steps = steps_;
  job_ = job;
  shownProgress_.clear();
  ShowProgress();
  progressTimer_.start();

  {
    QEventLoop loop;
    {
      const std::lock_guard<std::mutex> lock(job->waiting);
      job->loop = &loop;
    }
    waitLoop_ = &loop;
    worker_ = std::thread([job] { job->Run(); });
    // The loop also ends when the user quits; anything else that ends it early
    // is waited out.
    while (!job->done && !Quitting()) loop.exec();
    waitLoop_ = nullptr;
    const std::lock_guard<std::mutex> lock(job->waiting);
    job->loop = nullptr;
  }
  progressTimer_.stop();

  if (Quitting()) {
    // The thread stops before its next copy; the window is left as it stands.
    job->progress.stop = true;
    return;
  }
  job_.reset();
  worker_.join();
  Report(job->report, static_cast<int>(job->photos.size()));
  HoldControls(false);
  c_.CmdEnregistre.setEnabled(false);
}

void Save::Report(const SaveReport& report, int n) {
  const QString folder = Path(c_.BackupFolder);
  QString message;
  const auto line = [&message](const QString& text) {
    if (!message.isEmpty()) message += Utf8(kLineBreak);
    message += text;
  };

  if (report.Complete()) {
    line(Utf8(kSaved));
    line(folder);
  } else {
    const int notCopied = static_cast<int>(report.notCopied.size());
    if (report.folderCause != Cause::kNone) {
      line(Utf8(kFolderNotMade).arg(Text(report.folderCause)));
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
    for (const NotCopied& photo : report.notCopied) line(Utf8(kNotCopiedLine) + Path(photo.photo));
    for (const std::string& entry : report.notRemoved) line(Utf8(kNotRemovedLine) + Path(entry));
  }

  // Copies whose flush failed may not be on the device: none is counted.
  const int saved = report.flushCause == Cause::kNone ? report.copied : 0;
  c_.Label4.setText(Utf8(kPhotosSaved));
  c_.LblNbrphot.setText(QString::number(saved));
  c_.SelectionCount = 0;
  c_.List1.Clear();
  // A whole new text is shown from its top: the outcome's first line is in view.
  c_.TxtDate.SetText(message);
}

}  // namespace ordalis
