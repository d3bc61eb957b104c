#include "ui/form1.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

#include <array>
#include <string_view>
#include <utility>

#include "backup/save.h"
#include "ordalis_version.h"
#include "selection/calendar.h"
#include "selection/criteria_panel.h"
#include "selection/sort_run.h"
#include "ui/images.h"
#include "ui/toolkit/dir_list.h"
#include "ui/toolkit/drive_list.h"
#include "ui/toolkit/file_list.h"
#include "ui/toolkit/status_box.h"
#include "ui/window_manager.h"

namespace ordalis {
namespace {

// Places and sizes are kept in twips, as the layout was drawn, and turned into
// pixels once, at 15 twips to the pixel (96 dots per inch).
constexpr int kTwipsPerPixel = 15;
constexpr int Pixels(int twips) { return (2 * twips + kTwipsPerPixel) / (2 * kTwipsPerPixel); }

constexpr int kClientWidth = 7860;
constexpr int kClientHeight = 4530;

enum class Kind {
  PictureButton,
  ColourButton,
  StatusBox,
  CheckSquare,
  Spinner,
  ValueBox,
  DriveList,
  FileList,
  DirList,
  Label,
};

enum class FontSize { Window, Bold825, Bold1350, Bold975 };

struct Rgb {
  int r;
  int g;
  int b;
  constexpr bool IsSet() const { return r >= 0; }
};

constexpr Rgb kNone{-1, -1, -1};
constexpr Rgb kLightCyan{192, 255, 255};
constexpr Rgb kTeal{0, 192, 192};
constexpr Rgb kDarkGrey{64, 64, 64};
constexpr Rgb kLightGrey{224, 224, 224};
constexpr Rgb kWindowGrey{192, 192, 192};

enum Flag : unsigned {
  kHand = 1U << 0,
  kCentred = 1U << 1,
  kRightAligned = 1U << 2,
  kHidden = 1U << 3,
  kDisabled = 1U << 4,
  kReadOnly = 1U << 5,
  kChecked = 1U << 6,
};

struct ControlRow {
  std::string_view name;
  Kind kind;
  int left, top, width, height;  // twips
  std::string_view text;         // UTF-8
  Rgb back;
  Rgb fore;
  FontSize font;
  unsigned flags;
  int minimum = 0;
  int maximum = 0;
  std::string_view toolTip = {};
};

// Later rows lie above earlier ones: Label3 above Label2, so that a press on the
// name reaches Label3. The hidden lists and the timer are not widgets.
constexpr std::array kControls = {
    ControlRow{"Label5", Kind::Label, 1440, 240, 5535, 255,
               " Tri de photos selon date de prise de vue   (exploitation des métadonnées Exif)",
               kNone, kNone, FontSize::Window, kCentred},
    ControlRow{"Label2", Kind::Label, 240, 120, 1095, 375, "Ordalis'", kNone, kLightGrey,
               FontSize::Bold1350, 0},
    ControlRow{"Label3", Kind::Label, 260, 140, 1095, 375, "Ordalis'", kNone, kDarkGrey,
               FontSize::Bold1350, 0},
    ControlRow{"Label1", Kind::Label, 240, 4200, 1455, 255, "Ordalis' " ORDALIS_VERSION, kNone,
               kDarkGrey, FontSize::Window, 0},
    ControlRow{"Label4", Kind::Label, 5280, 2400, 1935, 255, "", kNone, kNone, FontSize::Bold825,
               kHidden},
    // Wider to the left than it was drawn, over empty background, so that a
    // count of millions shows whole, ending where it did, beside its caption.
    ControlRow{"LblNbrphot", Kind::Label, 4320, 2400, 855, 255, "", kNone, kNone,
               FontSize::Bold825, kRightAligned},
    ControlRow{"LblSelecDate", Kind::Label, 4560, 1680, 2895, 255, "Trier selon date ci-dessus",
               kNone, kNone, FontSize::Bold975, kCentred},
    ControlRow{"Dir1", Kind::DirList, 240, 1080, 1935, 3015, "", kLightCyan, kNone,
               FontSize::Window, kHand},
    ControlRow{"File1", Kind::FileList, 2400, 720, 1815, 3405, ";*.jpg", kLightCyan, kNone,
               FontSize::Window, kDisabled},
    ControlRow{"Drive1", Kind::DriveList, 240, 720, 1935, 315, "", kLightCyan, kNone,
               FontSize::Window, 0},
    ControlRow{"TxtJour", Kind::ValueBox, 4560, 840, 375, 285, "", kLightCyan, kNone,
               FontSize::Bold825, kCentred | kReadOnly},
    ControlRow{"VScrollJ", Kind::Spinner, 4920, 720, 255, 495, "", kNone, kNone, FontSize::Window,
               kHand, 1, 31},
    ControlRow{"CheckJ", Kind::CheckSquare, 4680, 1320, 200, 200, "", kNone, kNone,
               FontSize::Window, kHand | kChecked},
    ControlRow{"TxtMois", Kind::ValueBox, 5220, 840, 1000, 285, "", kLightCyan, kNone,
               FontSize::Bold825, kCentred | kReadOnly},
    ControlRow{"VScrollM", Kind::Spinner, 6240, 720, 255, 495, "", kNone, kNone, FontSize::Window,
               kHand, 1, 12},
    ControlRow{"TxtAnnee", Kind::ValueBox, 6540, 840, 615, 285, "", kLightCyan, kNone,
               FontSize::Bold825, kCentred | kReadOnly},
    ControlRow{"VScrollA", Kind::Spinner, 7200, 720, 255, 495, "", kNone, kNone, FontSize::Window,
               kHand, 1900, 2099},
    ControlRow{"CheckM", Kind::CheckSquare, 5880, 1320, 200, 200, "", kNone, kNone,
               FontSize::Window, kHand | kChecked},
    ControlRow{"CheckA", Kind::CheckSquare, 6840, 1320, 200, 200, "", kNone, kNone,
               FontSize::Window, kHand | kChecked},
    ControlRow{"CmdTri", Kind::ColourButton, 5280, 2040, 1455, 255, "Trier", kTeal, kNone,
               FontSize::Window, kHand},
    // The status box is wider and a line taller than it was drawn, over empty
    // background, and "Enregistrer" lower by as much, so that a save's whole
    // message, the backup folder's path included, can be read at once.
    ControlRow{"CmdEnregistre", Kind::ColourButton, 5280, 4080, 1455, 255, "Enregistrer", kTeal,
               kNone, FontSize::Window, kHand | kDisabled},
    ControlRow{"TxtDate", Kind::StatusBox, 4335, 2760, 3315, 1215,
               "Dates des photos sélectionnées\r\n", kLightCyan, kNone, FontSize::Bold825, kCentred},
    ControlRow{"Cmdquit", Kind::PictureButton, 7440, 240, 255, 255, "", kNone, kNone,
               FontSize::Window, kHand, 0, 0, " Quitter "},
};

// The keyboard's path through the window; hidden and disabled controls are
// passed over by the toolkit itself.
constexpr std::array<std::string_view, 16> kTabOrder = {
    "Dir1",     "File1",    "Drive1",   "TxtJour", "VScrollJ", "CheckJ",
    "TxtMois",  "VScrollM", "TxtAnnee", "VScrollA", "CheckM",  "CheckA",
    "CmdTri",   "CmdEnregistre", "TxtDate", "Cmdquit"};

constexpr std::string_view kTimerName = "Timer1";
// Ticks as fast as the event loop allows: input and painting still come between
// two photos, and a large folder takes about as long as reading its photos.
constexpr int kTimer1Interval = 0;

// A run changes the count, the file list and the status box once per photo,
// thousands of times a second; drawing each change would cost more than reading
// the photo. Thirty pictures a second show the run moving just as well.
constexpr int kFrameMilliseconds = 33;

constexpr char kCannotReadFolder[] = "Impossible de lire le dossier : ";
constexpr char kCannotReadDrive[] = "Impossible de lire le lecteur : ";

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QColor Colour(Rgb rgb) { return QColor(rgb.r, rgb.g, rgb.b); }

// The layout's face is not on this platform: its sans-serif stands in, set a
// little narrower, since the places were measured for a narrow face and the
// longest texts ("Ordalis'", the subtitle) would be cut at the common width.
constexpr int kFontStretch = 83;

QFont FontOf(FontSize size) {
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setStretch(kFontStretch);
  switch (size) {
    case FontSize::Window:
      font.setPointSizeF(8.25);
      break;
    case FontSize::Bold825:
      font.setPointSizeF(8.25);
      font.setBold(true);
      break;
    case FontSize::Bold1350:
      font.setPointSizeF(13.5);
      font.setBold(true);
      break;
    case FontSize::Bold975:
      font.setPointSizeF(9.75);
      font.setBold(true);
      break;
  }
  return font;
}

QWidget* MakeControl(const ControlRow& row, QWidget* parent) {
  const QString text = Text(row.text);
  switch (row.kind) {
    case Kind::PictureButton: {
      auto* button = new QPushButton(parent);
      button->setIcon(QIcon(QPixmap::fromImage(QuitCross())));
      button->setIconSize(QSize(13, 13));
      button->setFlat(true);
      return button;
    }
    case Kind::ColourButton:
      return new QPushButton(text, parent);
    case Kind::StatusBox: {
      auto* box = new StatusBox(parent);
      box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      box->SetText(text);
      return box;
    }
    case Kind::CheckSquare: {
      auto* check = new QCheckBox(parent);
      check->setChecked((row.flags & kChecked) != 0);
      return check;
    }
    case Kind::Spinner: {
      auto* spinner = new QScrollBar(Qt::Vertical, parent);
      spinner->setRange(row.minimum, row.maximum);
      spinner->setValue(row.minimum);
      spinner->setFocusPolicy(Qt::StrongFocus);
      return spinner;
    }
    case Kind::ValueBox: {
      auto* box = new QLineEdit(text, parent);
      box->setReadOnly((row.flags & kReadOnly) != 0);
      return box;
    }
    case Kind::DriveList:
      return new DriveList(parent);
    case Kind::FileList: {
      auto* list = new FileList(parent);
      list->SetPattern(text);
      return list;
    }
    case Kind::DirList:
      return new DirList(parent);
    case Kind::Label: {
      auto* label = new QLabel(text, parent);
      label->setTextFormat(Qt::PlainText);
      return label;
    }
  }
  return nullptr;
}

void ApplyLook(const ControlRow& row, QWidget& control) {
  control.setObjectName(Text(row.name));
  // Fixed, as the window is: a control whose size can never change does not
  // make the window look for a new layout each time its text changes (the count
  // changes with every photo a run keeps).
  control.move(Pixels(row.left), Pixels(row.top));
  control.setFixedSize(Pixels(row.width), Pixels(row.height));
  if (row.font != FontSize::Window) control.setFont(FontOf(row.font));

  QPalette palette = control.palette();
  if (row.back.IsSet()) {
    palette.setColor(QPalette::Base, Colour(row.back));
    palette.setColor(QPalette::Button, Colour(row.back));
  }
  if (row.fore.IsSet()) palette.setColor(QPalette::WindowText, Colour(row.fore));
  control.setPalette(palette);

  const Qt::Alignment across = (row.flags & kCentred)        ? Qt::AlignHCenter
                               : (row.flags & kRightAligned) ? Qt::AlignRight
                                                             : Qt::AlignLeft;
  if (auto* label = qobject_cast<QLabel*>(&control)) label->setAlignment(across | Qt::AlignTop);
  if (auto* box = qobject_cast<QLineEdit*>(&control)) box->setAlignment(across | Qt::AlignVCenter);

  if (row.flags & kHand) {
    control.setCursor(Qt::PointingHandCursor);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(&control)) {
      area->viewport()->setCursor(Qt::PointingHandCursor);
    }
  }
  if (!row.toolTip.empty()) control.setToolTip(Text(row.toolTip));
  control.setEnabled((row.flags & kDisabled) == 0);
  control.setVisible((row.flags & kHidden) == 0);
}

template <class Handler>
void Guarded(Handler&& handler) noexcept {
  // A handler's failure must end that handler only, never the event loop.
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
  }
}

}  // namespace

Form1::Form1(const Calendar& calendar, std::string backupFolder, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint),
      backupFolder_(std::move(backupFolder)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Ordalis'"));
  setWindowIcon(QIcon(QPixmap::fromImage(CameraIcon())));
  setFixedSize(Pixels(kClientWidth), Pixels(kClientHeight));
  setFont(FontOf(FontSize::Window));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Colour(kWindowGrey));
  setPalette(palette);
  background_ = QPixmap::fromImage(BackgroundImage());

  BuildControls();
  SetTabOrder();
  criteriaPanel_ = std::make_unique<CriteriaPanel>(calendar, *checkJ_, *checkM_, *checkA_,
                                                   *txtJour_, *txtMois_, *txtAnnee_, *vScrollJ_,
                                                   *vScrollM_, *vScrollA_);
  sortRun_ = std::make_unique<SortRun>(*file1_, timer1_, lstExif_, list1_, selectionCount_,
                                       *txtDate_, *lblNbrphot_, *label4_, *cmdEnregistre_,
                                       *checkJ_, *checkM_, *checkA_, *txtJour_, *txtMois_,
                                       *txtAnnee_);
  save_ = std::make_unique<Save>(list1_, selectionCount_, *txtDate_, *label4_, *lblNbrphot_,
                                 timer1_, *cmdEnregistre_, *cmdTri_, *drive1_, *dir1_,
                                 backupFolder_,
                                 [this] { return quitting_; });
  WireEvents();

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  GoToStartFolder();
  Form_Load();
  dir1_->setFocus();
  AskForNoTaskBarEntry(*this);
}

Form1::~Form1() = default;

void Form1::BuildControls() {
  for (const ControlRow& row : kControls) {
    if (QWidget* control = MakeControl(row, this)) ApplyLook(row, *control);
  }
  const auto find = [this]<class T>(T*& member, const char* name) {
    member = findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    Q_ASSERT(member != nullptr);
  };
  find(cmdquit_, "Cmdquit");
  find(txtDate_, "TxtDate");
  find(cmdEnregistre_, "CmdEnregistre");
  find(cmdTri_, "CmdTri");
  find(checkA_, "CheckA");
  find(checkM_, "CheckM");
  find(checkJ_, "CheckJ");
  find(vScrollA_, "VScrollA");
  find(vScrollM_, "VScrollM");
  find(vScrollJ_, "VScrollJ");
  find(txtAnnee_, "TxtAnnee");
  find(txtMois_, "TxtMois");
  find(txtJour_, "TxtJour");
  find(drive1_, "Drive1");
  find(file1_, "File1");
  find(dir1_, "Dir1");
  find(label5_, "Label5");
  find(label3_, "Label3");
  find(label2_, "Label2");
  find(label1_, "Label1");
  find(label4_, "Label4");
  find(lblNbrphot_, "LblNbrphot");
  find(lblSelecDate_, "LblSelecDate");

  timer1_.setObjectName(Text(kTimerName));
  timer1_.setInterval(kTimer1Interval);

  drawTimer_.setSingleShot(true);
  connect(&drawTimer_, &QTimer::timeout, this, [this] {
    sinceDrawn_.invalidate();
    QEvent draw(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(this, &draw);
  });
}

void Form1::SetTabOrder() {
  QWidget* previous = nullptr;
  for (const std::string_view name : kTabOrder) {
    auto* control = findChild<QWidget*>(Text(name), Qt::FindDirectChildrenOnly);
    if (control == nullptr) continue;
    if (previous != nullptr) setTabOrder(previous, control);
    previous = control;
  }
}

void Form1::WireEvents() {
  CriteriaPanel& panel = *criteriaPanel_;
  connect(checkJ_, &QCheckBox::clicked, this, [&panel] { Guarded([&] { panel.CheckJ_Click(); }); });
  connect(checkM_, &QCheckBox::clicked, this, [&panel] { Guarded([&] { panel.CheckM_Click(); }); });
  connect(checkA_, &QCheckBox::clicked, this, [&panel] { Guarded([&] { panel.CheckA_Click(); }); });
  connect(vScrollJ_, &QScrollBar::valueChanged, this,
          [&panel] { Guarded([&] { panel.VScrollJ_Change(); }); });
  connect(vScrollM_, &QScrollBar::valueChanged, this,
          [&panel] { Guarded([&] { panel.VScrollM_Change(); }); });
  connect(vScrollA_, &QScrollBar::valueChanged, this,
          [&panel] { Guarded([&] { panel.VScrollA_Change(); }); });

  connect(drive1_, &DriveList::Change, this, [this] { Guarded([this] { Drive1_Change(); }); });
  connect(dir1_, &DirList::Change, this, [this] { Guarded([this] { Dir1_Change(); }); });
  connect(dir1_, &DirList::Refused, this,
          [this](const QString& folder) { Guarded([&] { Dir1_Refused(folder); }); });
  connect(cmdquit_, &QPushButton::clicked, this, [this] { Guarded([this] { Cmdquit_Click(); }); });
  label5_->installEventFilter(this);
  label3_->installEventFilter(this);

  connect(cmdTri_, &QPushButton::clicked, this, [this] { Guarded([this] { CmdTri_Click(); }); });
  connect(&timer1_, &RunTimer::timeout, this, [this] { Guarded([this] { Timer1_Timer(); }); });
  connect(file1_, &FileList::Click, this, [this] { Guarded([this] { File1_Click(); }); });
  connect(cmdEnregistre_, &QPushButton::clicked, this,
          [this] { Guarded([this] { CmdEnregistre_Click(); }); });
}

void Form1::GoToStartFolder() {
  // The current folder may have been removed under the process; its path is
  // then unknown, and the lists start on the root instead.
  const QString start = QDir::currentPath();
  if (!start.isEmpty() && dir1_->SetPath(start)) return;
  Report(kCannotReadFolder + (start.isEmpty() ? QStringLiteral(".") : start) +
         QStringLiteral("\r\n"));
  dir1_->SetPath(QDir::rootPath());
}

void Form1::Report(const QString& line) { txtDate_->AppendText(line); }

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
    txtDate_->ShowPending();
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
  if (event->type() == QEvent::MouseButtonPress) {
    const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    if (watched == label5_) {
      Guarded([&] { Label5_MouseDown(button); });
      return true;
    }
    if (watched == label3_) {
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
  const QString drive = drive1_->Drive();
  const auto last = lastFolderOfDrive_.find(drive);
  const QString target = last != lastFolderOfDrive_.end() ? last->second : drive;
  if (dir1_->SetPath(target)) return;
  if (target != drive && dir1_->SetPath(drive)) return;
  Report(kCannotReadDrive + drive + QStringLiteral("\r\n"));
  drive1_->ShowDriveOf(dir1_->Path());
}

void Form1::Dir1_Change() {
  const QString folder = dir1_->Path();
  if (!file1_->SetPath(folder)) Report(kCannotReadFolder + folder + QStringLiteral("\r\n"));
  file1_->SetListIndex(-1);
  selectionCount_ = 0;
  list1_.Clear();
  // Enabled exactly while the selection holds a photo.
  cmdEnregistre_->setEnabled(false);
  sortRun_->FolderChanged();

  drive1_->ShowDriveOf(folder);
  lastFolderOfDrive_[drive1_->Drive()] = folder;
}

void Form1::Dir1_Refused(const QString& folder) {
  Report(kCannotReadFolder + folder + QStringLiteral("\r\n"));
}

void Form1::Cmdquit_Click() {
  quitting_ = true;
  timer1_.stop();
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
