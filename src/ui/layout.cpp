#include "ui/layout.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "ordalis_version.h"
#include "toolkit/dir_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/file_list.h"
#include "toolkit/file_listing.h"
#include "toolkit/status_box.h"
#include "ui/images.h"

namespace ordalis {
namespace {


// Places and sizes are kept in twips, as the layout was drawn, and turned into
// pixels once, at 15 twips to the pixel (96 dots per inch).
constexpr int kTwipsPerPixel = 15;
constexpr int Pixels(int twips) { return (2 * twips + kTwipsPerPixel) / (2 * kTwipsPerPixel); }

constexpr int kClientWidth = 7860;
constexpr int kClientHeight = 4530;

enum class FontSize { Window, Bold825, Bold1350, Bold975 };

struct Rgb {
  int r;
  int g;
  int b;
  constexpr bool IsSet() const { return r >= 0; }
};

constexpr Rgb kNone{-1, -1, -1};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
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
  kPicture = 1U << 7,  // a button that shows the quit cross instead of a text
};

struct ControlRow;
// Makes the control of a row and fills the member of Form1Controls it stands for.
using Place = QWidget* (*)(const ControlRow& row, QWidget& parent, Form1Controls& controls);
template <auto kMember>
QWidget* PlaceIn(const ControlRow& row, QWidget& parent, Form1Controls& controls);

struct ControlRow {
  Place place;
  std::string_view name;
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
    ControlRow{PlaceIn<&Form1Controls::Label5>, "Label5",
               1440, 240, 5535, 255,
               " Tri de photos selon date de prise de vue   (exploitation des métadonnées Exif)",
               kNone, kNone, FontSize::Window, kCentred},
    ControlRow{PlaceIn<&Form1Controls::Label2>, "Label2",
               240, 120, 1095, 375, "Ordalis'", kNone, kLightGrey, FontSize::Bold1350, 0},
    ControlRow{PlaceIn<&Form1Controls::Label3>, "Label3",
               260, 140, 1095, 375, "Ordalis'", kNone, kDarkGrey, FontSize::Bold1350, 0},
    ControlRow{PlaceIn<&Form1Controls::Label1>, "Label1",
               240, 4200, 1455, 255, "Ordalis' " ORDALIS_VERSION, kNone, kDarkGrey,
               FontSize::Window, 0},
    ControlRow{PlaceIn<&Form1Controls::Label4>, "Label4",
               5280, 2400, 1935, 255, "", kNone, kNone, FontSize::Bold825, kHidden},
    // Wider to the left than it was drawn, over empty background, so that a
    // count of millions shows whole, ending where it did, beside its caption.
    ControlRow{PlaceIn<&Form1Controls::LblNbrphot>, "LblNbrphot",
               4320, 2400, 855, 255, "", kNone, kNone, FontSize::Bold825, kRightAligned},
    ControlRow{PlaceIn<&Form1Controls::LblSelecDate>, "LblSelecDate",
               4560, 1680, 2895, 255, "Trier selon date ci-dessus", kNone, kNone,
               FontSize::Bold975, kCentred},
    ControlRow{PlaceIn<&Form1Controls::Dir1>, "Dir1",
               240, 1080, 1935, 3015, "", kLightCyan, kBlack, FontSize::Window, kHand},
    // Read only: the keyboard comes to it so that its photos can be heard, but
    // only the sort run moves it.
    ControlRow{PlaceIn<&Form1Controls::File1>, "File1",
               2400, 720, 1815, 3405, kPhotoPatterns, kLightCyan, kBlack, FontSize::Window,
               kReadOnly},
    ControlRow{PlaceIn<&Form1Controls::Drive1>, "Drive1",
               240, 720, 1935, 315, "", kLightCyan, kBlack, FontSize::Window, 0},
    ControlRow{PlaceIn<&Form1Controls::TxtJour>, "TxtJour",
               4560, 840, 375, 285, "", kLightCyan, kBlack, FontSize::Bold825,
               kCentred | kReadOnly},
    ControlRow{PlaceIn<&Form1Controls::VScrollJ>, "VScrollJ",
               4920, 720, 255, 495, "", kNone, kNone, FontSize::Window, kHand, 1, 31},
    ControlRow{PlaceIn<&Form1Controls::CheckJ>, "CheckJ",
               4680, 1320, 200, 200, "", kNone, kNone, FontSize::Window, kHand | kChecked},
    ControlRow{PlaceIn<&Form1Controls::TxtMois>, "TxtMois",
               5220, 840, 1000, 285, "", kLightCyan, kBlack, FontSize::Bold825,
               kCentred | kReadOnly},
    ControlRow{PlaceIn<&Form1Controls::VScrollM>, "VScrollM",
               6240, 720, 255, 495, "", kNone, kNone, FontSize::Window, kHand, 1, 12},
    ControlRow{PlaceIn<&Form1Controls::TxtAnnee>, "TxtAnnee",
               6540, 840, 615, 285, "", kLightCyan, kBlack, FontSize::Bold825,
               kCentred | kReadOnly},
    ControlRow{PlaceIn<&Form1Controls::VScrollA>, "VScrollA",
               7200, 720, 255, 495, "", kNone, kNone, FontSize::Window, kHand, 1900, 2099},
    ControlRow{PlaceIn<&Form1Controls::CheckM>, "CheckM",
               5880, 1320, 200, 200, "", kNone, kNone, FontSize::Window, kHand | kChecked},
    ControlRow{PlaceIn<&Form1Controls::CheckA>, "CheckA",
               6840, 1320, 200, 200, "", kNone, kNone, FontSize::Window, kHand | kChecked},
    ControlRow{PlaceIn<&Form1Controls::CmdTri>, "CmdTri",
               5280, 2040, 1455, 255, "Trier", kTeal, kBlack, FontSize::Window, kHand},
    // The status box is wider and a line taller than it was drawn, over empty
    // background, and "Enregistrer" lower by as much, so that a save's whole
    // message, the backup folder's path included, can be read at once.
    ControlRow{PlaceIn<&Form1Controls::CmdEnregistre>, "CmdEnregistre",
               5280, 4080, 1455, 255, "Enregistrer", kTeal, kBlack, FontSize::Window,
               kHand},
    ControlRow{PlaceIn<&Form1Controls::TxtDate>, "TxtDate",
               4335, 2760, 3315, 1215, "Dates des photos sélectionnées\r\n", kLightCyan, kBlack,
               FontSize::Bold825, kCentred},
    ControlRow{PlaceIn<&Form1Controls::Cmdquit>, "Cmdquit",
               7440, 240, 255, 255, "", kNone, kNone, FontSize::Window, kHand | kPicture, 0, 0,
               " Quitter "},
};



// The keyboard's path through the window; hidden and disabled controls are
// passed over by the toolkit itself.
constexpr std::array kTabOrder = {
    ControlAt<&Form1Controls::Dir1>,     ControlAt<&Form1Controls::File1>,
    ControlAt<&Form1Controls::Drive1>,   ControlAt<&Form1Controls::TxtJour>,
    ControlAt<&Form1Controls::VScrollJ>, ControlAt<&Form1Controls::CheckJ>,
    ControlAt<&Form1Controls::TxtMois>,  ControlAt<&Form1Controls::VScrollM>,
    ControlAt<&Form1Controls::TxtAnnee>, ControlAt<&Form1Controls::VScrollA>,
    ControlAt<&Form1Controls::CheckM>,   ControlAt<&Form1Controls::CheckA>,
    ControlAt<&Form1Controls::CmdTri>,   ControlAt<&Form1Controls::CmdEnregistre>,
    ControlAt<&Form1Controls::TxtDate>,  ControlAt<&Form1Controls::Cmdquit>};

QColor Colour(Rgb rgb) { return QColor(rgb.r, rgb.g, rgb.b); }
// Halfway to white.
QColor Paler(Rgb rgb) { return QColor((rgb.r + 255) / 2, (rgb.g + 255) / 2, (rgb.b + 255) / 2); }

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

// Each control is made by the overload for the type of the member it fills.
template <class Widget>
using Of = std::type_identity<Widget>;

QPushButton* Make(Of<QPushButton>, const ControlRow& row, QWidget& parent) {
  if ((row.flags & kPicture) == 0) return new QPushButton(Text(row.text), &parent);
  auto* button = new QPushButton(&parent);
  button->setIcon(QIcon(QPixmap::fromImage(QuitCross())));
  button->setIconSize(QSize(13, 13));
  button->setFlat(true);
  return button;
}

StatusBox* Make(Of<StatusBox>, const ControlRow& row, QWidget& parent) {
  auto* box = new StatusBox(&parent);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->SetText(Text(row.text));
  return box;
}

QCheckBox* Make(Of<QCheckBox>, const ControlRow& row, QWidget& parent) {
  auto* check = new QCheckBox(&parent);
  check->setChecked((row.flags & kChecked) != 0);
  return check;
}

QScrollBar* Make(Of<QScrollBar>, const ControlRow& row, QWidget& parent) {
  auto* spinner = new QScrollBar(Qt::Vertical, &parent);
  spinner->setRange(row.minimum, row.maximum);
  spinner->setValue(row.minimum);
  spinner->setFocusPolicy(Qt::StrongFocus);
  return spinner;
}

QLineEdit* Make(Of<QLineEdit>, const ControlRow& row, QWidget& parent) {
  auto* box = new QLineEdit(Text(row.text), &parent);
  box->setReadOnly((row.flags & kReadOnly) != 0);
  return box;
}

DriveList* Make(Of<DriveList>, const ControlRow&, QWidget& parent) {
  return new DriveList(&parent);
}

FileList* Make(Of<FileList>, const ControlRow& row, QWidget& parent) {
  auto* list = new FileList(&parent);
  list->SetPattern(Text(row.text));
  return list;
}

DirList* Make(Of<DirList>, const ControlRow&, QWidget& parent) { return new DirList(&parent); }

QLabel* Make(Of<QLabel>, const ControlRow& row, QWidget& parent) {
  auto* label = new QLabel(Text(row.text), &parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

template <auto kMember>
QWidget* PlaceIn(const ControlRow& row, QWidget& parent, Form1Controls& controls) {
  auto*& member = controls.*kMember;
  // With as many rows as members, a member filled twice means one never filled.
  if (member != nullptr) qFatal("Two rows of the layout table fill %s's control", row.name.data());
  using Widget = std::remove_pointer_t<std::remove_reference_t<decltype(member)>>;
  member = Make(Of<Widget>{}, row, parent);
  return member;
}

// Every member of Form1Controls is a control with a row of its own.
constexpr bool EachControlHasOneRow() {
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    for (std::size_t j = i + 1; j < kControls.size(); ++j) {
      if (kControls[i].name == kControls[j].name) return false;
    }
  }
  return sizeof(Form1Controls) == kControls.size() * sizeof(QWidget*);
}
static_assert(EachControlHasOneRow());

// A background fixed by the table comes with its text colour, so that no theme's
// own text colour meets it (a dark theme's light text on light cyan).
constexpr bool EachBackgroundHasItsText() {
  for (const ControlRow& row : kControls) {
    if (row.back.IsSet() && !row.fore.IsSet()) return false;
  }
  return true;
}
static_assert(EachBackgroundHasItsText());

// Every role of every colour group, as on the platform the window was drawn for,
// so that the desktop's theme adds none of its own. The disabled texts stay dark
// enough to be read on every background of the table: the file list looks
// disabled and still shows the folder's photos.
struct RoleColour {
  QPalette::ColorRole role;
  Rgb colour;
  Rgb disabled;
};
constexpr std::array kWindowColours = {
    RoleColour{QPalette::WindowText, kBlack, kDarkGrey},
    RoleColour{QPalette::Button, kWindowGrey, kWindowGrey},
    RoleColour{QPalette::Light, kWhite, kWhite},
    RoleColour{QPalette::Midlight, kLightGrey, kLightGrey},
    RoleColour{QPalette::Dark, {128, 128, 128}, {128, 128, 128}},
    RoleColour{QPalette::Mid, {160, 160, 160}, {160, 160, 160}},
    RoleColour{QPalette::Text, kBlack, kDarkGrey},
    RoleColour{QPalette::BrightText, kWhite, kWhite},
    RoleColour{QPalette::ButtonText, kBlack, kDarkGrey},
    RoleColour{QPalette::Base, kWhite, kWhite},
    RoleColour{QPalette::Window, kWindowGrey, kWindowGrey},
    RoleColour{QPalette::Shadow, kBlack, kBlack},
    RoleColour{QPalette::Highlight, {0, 0, 128}, {0, 0, 128}},
    RoleColour{QPalette::HighlightedText, kWhite, kWhite},
    // Dark enough for the teal buttons too, though no control shows a link.
    RoleColour{QPalette::Link, {0, 0, 160}, {0, 0, 160}},
    RoleColour{QPalette::LinkVisited, {96, 0, 96}, {96, 0, 96}},
    RoleColour{QPalette::AlternateBase, {240, 240, 240}, {240, 240, 240}},
    RoleColour{QPalette::ToolTipBase, {255, 255, 225}, {255, 255, 225}},
    RoleColour{QPalette::ToolTipText, kBlack, kBlack},
    RoleColour{QPalette::PlaceholderText, kDarkGrey, kDarkGrey},
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    RoleColour{QPalette::Accent, {0, 0, 128}, {0, 0, 128}},
#endif
};

QPalette WindowPalette() {
  QPalette palette;
  for (const RoleColour& row : kWindowColours) {
    palette.setColor(QPalette::Active, row.role, Colour(row.colour));
    palette.setColor(QPalette::Inactive, row.role, Colour(row.colour));
    palette.setColor(QPalette::Disabled, row.role, Colour(row.disabled));
  }
  return palette;
}

void ApplyLook(const ControlRow& row, QWidget& control) {
  control.setObjectName(Text(row.name));
  // Fixed, as the window is: a control whose size can never change does not
  // make the window look for a new layout each time its text changes (the count
  // changes with every photo a run keeps).
  control.move(Pixels(row.left), Pixels(row.top));
  control.setFixedSize(Pixels(row.width), Pixels(row.height));
  if (row.font != FontSize::Window) control.setFont(FontOf(row.font));

  // Whatever kind of control draws the text, on whichever of its backgrounds.
  QPalette palette = control.palette();
  if (row.back.IsSet()) {
    palette.setColor(QPalette::Base, Colour(row.back));
    palette.setColor(QPalette::Button, Colour(row.back));
    // A disabled button keeps a text as dark as the rest can be read by, and
    // shows its state by a paler face instead.
    palette.setColor(QPalette::Disabled, QPalette::Button, Paler(row.back));
  }
  if (row.fore.IsSet()) {
    // The disabled texts keep the window's dark grey, readable on every background.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      for (const QPalette::ColorRole role :
           {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(group, role, Colour(row.fore));
      }
    }
  }
  // A list that only the program moves looks as a disabled one does.
  if ((row.flags & kReadOnly) != 0 && qobject_cast<QAbstractItemView*>(&control) != nullptr) {
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      palette.setColor(group, QPalette::Text, palette.color(QPalette::Disabled, QPalette::Text));
    }
  }
  control.setPalette(palette);
  // Enter presses a button that has the keyboard, as Space does.
  if (auto* button = qobject_cast<QPushButton*>(&control)) button->setAutoDefault(true);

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


}  // namespace

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QSize WindowSize() { return QSize(Pixels(kClientWidth), Pixels(kClientHeight)); }

QFont WindowFont() { return FontOf(FontSize::Window); }

QPalette Form1Palette() { return WindowPalette(); }

void PlaceControls(QWidget& window, Form1Controls& controls) {
  for (const ControlRow& row : kControls) ApplyLook(row, *row.place(row, window, controls));
}

void OrderTabs(const Form1Controls& controls) {
  QWidget* previous = nullptr;
  for (const auto controlAt : kTabOrder) {
    QWidget* control = controlAt(controls);
    if (previous != nullptr) QWidget::setTabOrder(previous, control);
    previous = control;
  }
}

}  // namespace ordalis
