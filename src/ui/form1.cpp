#include "ui/form1.h"

#include <QByteArray>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <QtGlobal>

#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "backup/save.h"
#include "ordalis_version.h"
#include "selection/calendar.h"
#include "selection/criteria_controls.h"
#include "selection/criteria_panel.h"
#include "selection/photo_count.h"
#include "selection/sort_run.h"
#include "toolkit/dir_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/errand.h"
#include "toolkit/file_list.h"
#include "toolkit/folder.h"
#include "toolkit/frame.h"
#include "toolkit/status_box.h"
#include "ui/folder_cause.h"
#include "ui/images.h"
#include "ui/screen_reader_names.h"
#include "ui/window_manager.h"

namespace ordalis {
namespace {
constexpr std::string_view kTimerName = "Timer1";
// Ticks as fast as the event loop allows: input and painting still come between
// two photos, and a large folder takes about as long as reading its photos.
constexpr int kTimer1Interval = 0;

constexpr char kCannotReadFolder[] = "Impossible de lire le dossier : ";
constexpr char kCannotReadDrive[] = "Impossible de lire le lecteur : ";
// The window's folders are texts: a name that is not UTF-8 has no text that
// gives its bytes back.
constexpr char kNameNotUtf8[] = "nom de dossier non UTF-8";

template <class Handler>
void Guarded(Handler&& handler) noexcept {
  // A handler's failure must end that handler only, never the event loop; it is
  // logged, so that it can be found.
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception& caught) {
    qWarning("A handler failed: %s", caught.what());
  } catch (...) {
    qWarning("A handler failed with an exception of unknown type.");
  }
}

}  // namespace

Form1::Form1(const Calendar& calendar, std::string backupFolder, Devices devices, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint),
      backupFolder_(std::move(backupFolder)),
      errands_(std::make_unique<Errands>(*this)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Ordalis'"));
  setWindowIcon(QIcon(QPixmap::fromImage(CameraIcon())));
  setFixedSize(WindowSize());
  setFont(WindowFont());
  setPalette(Form1Palette());
  background_ = QPixmap::fromImage(BackgroundImage());

  BuildControls();
  if (devices.volumes) controls_.Drive1->SetVolumeSource(std::move(devices.volumes));
  if (devices.listFolder) controls_.Dir1->SetLister(std::move(devices.listFolder));
  NameForScreenReaders(*this, controls_);
  OrderTabs(controls_);
  MakeHandlers(calendar, devices);
  TellNews(controls_, timer1_, *save_);
  WireEvents();

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  GoToStartFolder();
  Form_Load();
  controls_.Dir1->setFocus();
  AskForNoTaskBarEntry(*this);
}

Form1::~Form1() = default;

void Form1::BuildControls() {
  PlaceControls(*this, controls_);
  timer1_.setObjectName(Text(kTimerName));
  timer1_.setInterval(kTimer1Interval);

  drawTimer_.setSingleShot(true);
  connect(&drawTimer_, &QTimer::timeout, this, [this] {
    sinceDrawn_.invalidate();
    QEvent draw(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(this, &draw);
  });
}

// Each handler is given the controls and the shared state it uses, and no more.
void Form1::MakeHandlers(const Calendar& calendar, const Devices& devices) {
  const Form1Controls& c = controls_;
  const CriteriaControls criteria{
      .day = {.onSwitch = *c.CheckJ, .valueBox = *c.TxtJour, .spinner = *c.VScrollJ},
      .month = {.onSwitch = *c.CheckM, .valueBox = *c.TxtMois, .spinner = *c.VScrollM},
      .year = {.onSwitch = *c.CheckA, .valueBox = *c.TxtAnnee, .spinner = *c.VScrollA}};
  criteriaPanel_ = std::make_unique<CriteriaPanel>(calendar, criteria);
  count_ = std::make_unique<PhotoCount>(*c.LblNbrphot, *c.Label4);
  sortRun_ = std::make_unique<SortRun>(SortRun::Controls{.fileList = *c.File1,
                                                         .timer = timer1_,
                                                         .metadataList = lstExif_,
                                                         .selection = selection_,
                                                         .statusBox = *c.TxtDate,
                                                         .count = *count_,
                                                         .criteria = criteria},
                                       devices.readHead);
  save_ = std::make_unique<Save>(Save::Controls{.selection = selection_,
                                                .statusBox = *c.TxtDate,
                                                .count = *count_,
                                                .timer = timer1_,
                                                .saveButton = *c.CmdEnregistre,
                                                .sortButton = *c.CmdTri,
                                                .driveList = *c.Drive1,
                                                .folderList = *c.Dir1,
                                                .backupFolder = backupFolder_});
}

void Form1::WireEvents() {
  CriteriaPanel& panel = *criteriaPanel_;
  connect(controls_.CheckJ, &QCheckBox::clicked, this,
          [&panel] { Guarded([&] { panel.CheckJ_Click(); }); });
  connect(controls_.CheckM, &QCheckBox::clicked, this,
          [&panel] { Guarded([&] { panel.CheckM_Click(); }); });
  connect(controls_.CheckA, &QCheckBox::clicked, this,
          [&panel] { Guarded([&] { panel.CheckA_Click(); }); });
  connect(controls_.VScrollJ, &QScrollBar::valueChanged, this,
          [&panel] { Guarded([&] { panel.VScrollJ_Change(); }); });
  connect(controls_.VScrollM, &QScrollBar::valueChanged, this,
          [&panel] { Guarded([&] { panel.VScrollM_Change(); }); });
  connect(controls_.VScrollA, &QScrollBar::valueChanged, this,
          [&panel] { Guarded([&] { panel.VScrollA_Change(); }); });

  connect(controls_.Drive1, &DriveList::Change, this,
          [this] { Guarded([this] { Drive1_Change(); }); });
  connect(controls_.Dir1, &DirList::Asking, controls_.File1, [this] { controls_.File1->SetListing(true); });
  connect(controls_.Dir1, &DirList::Listed, controls_.File1, [this] { controls_.File1->SetListing(false); });
  connect(controls_.Dir1, &DirList::Change, this, [this] { Guarded([this] { Dir1_Change(); }); });
  connect(controls_.Dir1, &DirList::Refused, this,
          [this](const QString& folder) { Guarded([&] { Dir1_Refused(folder); }); });
  connect(controls_.Cmdquit, &QPushButton::clicked, this,
          [this] { Guarded([this] { Cmdquit_Click(); }); });
  controls_.Label5->installEventFilter(this);
  controls_.Label3->installEventFilter(this);
  controls_.Dir1->installEventFilter(this);

  connect(controls_.CmdTri, &QPushButton::clicked, this,
          [this] { Guarded([this] { CmdTri_Click(); }); });
  connect(&timer1_, &RunTimer::timeout, this, [this] { Guarded([this] { Timer1_Timer(); }); });
  connect(controls_.File1, &FileList::Click, this, [this] { Guarded([this] { File1_Click(); }); });
  connect(controls_.CmdEnregistre, &QPushButton::clicked, this,
          [this] { Guarded([this] { CmdEnregistre_Click(); }); });
}

void Form1::GoToStartFolder() {
  // The current folder may have been removed under the process; its path is
  // then unknown, and the lists start on the root instead.
  const QString start = QDir::currentPath();
  const auto onRoot = [this, start] {
    Report(kCannotReadFolder + (start.isEmpty() ? QStringLiteral(".") : start) + QStringLiteral("\r\n"));
    controls_.Dir1->SetPath(QDir::rootPath());
  };
  if (start.isEmpty()) {
    onRoot();
  } else {
    GoTo(start, onRoot);
  }
}

void Form1::GoTo(const QString& folder, std::function<void()> noneListed) {
  trying_ = CleanFolder(folder);
  noneListed_ = std::move(noneListed);
  controls_.Dir1->SetPath(folder);
}

void Form1::OpenFolder(const std::string& folder) {
  if (!controls_.Dir1->isEnabled()) {
    heldFolder_ = folder;
    return;
  }
  const QByteArray bytes = QByteArray::fromStdString(folder);
  const QString named = CleanFolder(QFile::decodeName(bytes));
  const auto told = [this, named](std::string_view cause) {
    QString line = kCannotReadFolder + named;
    if (!cause.empty()) {
      line += QStringLiteral(" (") + QString::fromUtf8(cause.data(), static_cast<qsizetype>(cause.size())) +
              QLatin1Char(')');
    }
    Report(line + QStringLiteral("\r\n"));
    if (controls_.Dir1->Path().isEmpty() && controls_.Dir1->Asked().isEmpty()) GoToStartFolder();
  };
  if (QFile::encodeName(QFile::decodeName(bytes)) != bytes) {
    told(kNameNotUtf8);
    return;
  }
  GoTo(named, [this, folder, told] {
    const bool asking = errands_->Run([folder] { return FolderError(folder); },
                                      [told](std::optional<int> error) { told(error ? FolderCauseText(*error) : ""); });
    if (!asking) told("");
  });
}

void Form1::Report(const QString& line) { controls_.TxtDate->AppendLine(line); }

void Form1::Form_Load() { criteriaPanel_->Form_Load(); }

bool Form1::event(QEvent* event) {
  // Qt asks for a redraw of the changed parts as soon as the event loop is idle,
  // which during a run is after every photo; a request within a frame of the
  // last drawing waits for the frame's end, and the changes meanwhile join it.
  if (event->type() == QEvent::UpdateRequest) {
    if (drawTimer_.isActive()) return true;
    if (sinceDrawn_.isValid() && sinceDrawn_.elapsed() < kFrameMilliseconds) {
      drawTimer_.start(kFrameMilliseconds - static_cast<int>(sinceDrawn_.elapsed()));
      return true;
    }
    sinceDrawn_.start();
    // The status box's new lines go into the same picture as the count.
    controls_.TxtDate->ShowPending();
  }
  return QWidget::event(event);
}

void Form1::paintEvent(QPaintEvent* event) {
  // Only what changed: the labels lie on the picture, and a run redraws the
  // count many times a second.
  QPainter painter(this);
  const QRect changed = event->rect();
  painter.drawPixmap(changed, background_, changed);
}

void Form1::mousePressEvent(QMouseEvent* event) {
  // Presses that a label let through arrive here too; only the bare background
  // is the window's own.
  if (childAt(event->position().toPoint()) == nullptr) {
    Guarded([&] { Form_MouseDown(event->button()); });
  }
  event->accept();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == controls_.Dir1 && event->type() == QEvent::EnabledChange && controls_.Dir1->isEnabled() &&
      heldFolder_) {
    // Once the save that released the list has ended.
    QMetaObject::invokeMethod(this, [this, folder = std::move(*heldFolder_)] { OpenFolder(folder); },
                              Qt::QueuedConnection);
    heldFolder_.reset();
  }
  if (event->type() == QEvent::MouseButtonPress) {
    const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    if (watched == controls_.Label5) {
      Guarded([&] { Label5_MouseDown(button); });
      return true;
    }
    if (watched == controls_.Label3) {
      Guarded([&] { Label3_MouseDown(button); });
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Form1::Form_MouseDown(Qt::MouseButton button) { Drag(button); }
void Form1::Label5_MouseDown(Qt::MouseButton button) { Drag(button); }
void Form1::Label3_MouseDown(Qt::MouseButton button) { Drag(button); }

void Form1::Drag(Qt::MouseButton button) {
  if (button != Qt::LeftButton) return;
  // On top from the first drag for the rest of the run, asked of the existing
  // native window: remaking it would lose the press that the move needs.
  KeepAboveOtherWindows(*this);
  StartMoveWithThePointer(*this);
}

void Form1::Drive1_Change() {
  const QString drive = controls_.Drive1->Drive();
  const auto last = lastFolderOfDrive_.find(drive);
  const QString target = last != lastFolderOfDrive_.end() ? last->second : drive;
  const auto unreadable = [this, drive] {
    Report(kCannotReadDrive + drive + QStringLiteral("\r\n"));
    controls_.Drive1->ShowDriveOf(controls_.Dir1->Path());
  };
  if (target == drive) {
    GoTo(drive, unreadable);
  } else {
    GoTo(target, [this, drive, unreadable] { GoTo(drive, unreadable); });
  }
}

// The folder's listing has come: the file list shows its photos from it.
void Form1::Dir1_Change() {
  trying_.clear();
  noneListed_ = nullptr;
  const QString folder = controls_.Dir1->Path();
  controls_.File1->SetListing(false);
  controls_.File1->Show(folder, controls_.Dir1->Files());
  controls_.File1->SetListIndex(-1);
  selection_.Clear();
  sortRun_->FolderChanged();

  controls_.Drive1->ShowDriveOf(folder);
  lastFolderOfDrive_[controls_.Drive1->Drive()] = folder;
}

void Form1::Dir1_Refused(const QString& folder) {
  controls_.File1->SetListing(false);
  if (folder == trying_ && noneListed_) {
    trying_.clear();
    const std::function<void()> next = std::move(noneListed_);
    noneListed_ = nullptr;
    next();
    return;
  }
  Report(kCannotReadFolder + folder + QStringLiteral("\r\n"));
}

void Form1::Cmdquit_Click() {
  quitting_ = true;
  timer1_.stop();
  sortRun_->Quit();
  save_->Quit();
  hide();
  QCoreApplication::quit();
}

void Form1::closeEvent(QCloseEvent* event) {
  if (!quitting_) Cmdquit_Click();
  event->accept();
}

void Form1::CmdTri_Click() { sortRun_->CmdTri_Click(); }
void Form1::Timer1_Timer() { sortRun_->Timer1_Timer(); }
void Form1::File1_Click() { sortRun_->File1_Click(); }
void Form1::CmdEnregistre_Click() { save_->CmdEnregistre_Click(); }

}  // namespace ordalis
