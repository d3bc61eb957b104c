// The window's look, as it was drawn: the table of its controls (place, size,
// font, colours, state at start), its palette and the keyboard's path through
// it. The window's behaviour is in form1.cpp.
#pragma once

#include <QFont>
#include <QPalette>
#include <QSize>
#include <QString>

#include <string_view>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QWidget;

namespace ordalis {

class DirList;
class DriveList;
class FileList;
class StatusBox;

// The window's controls, each filled by its own row of the layout table.
struct Form1Controls {
  QLabel* Label5 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* LblNbrphot = nullptr;
  QLabel* LblSelecDate = nullptr;
  DirList* Dir1 = nullptr;
  FileList* File1 = nullptr;
  DriveList* Drive1 = nullptr;
  QLineEdit* TxtJour = nullptr;
  QScrollBar* VScrollJ = nullptr;
  QCheckBox* CheckJ = nullptr;
  QLineEdit* TxtMois = nullptr;
  QScrollBar* VScrollM = nullptr;
  QLineEdit* TxtAnnee = nullptr;
  QScrollBar* VScrollA = nullptr;
  QCheckBox* CheckM = nullptr;
  QCheckBox* CheckA = nullptr;
  QPushButton* CmdTri = nullptr;
  QPushButton* CmdEnregistre = nullptr;
  StatusBox* TxtDate = nullptr;
  QPushButton* Cmdquit = nullptr;
};

// A control of the table by its member, for tables of controls elsewhere.
template <auto kMember>
QWidget* ControlAt(const Form1Controls& controls) {
  return controls.*kMember;
}

// A text of the program's own, kept in UTF-8.
QString Text(std::string_view utf8);

QSize WindowSize();
QFont WindowFont();
QPalette Form1Palette();

// Makes every control of the table as a child of the window, in its place and
// with its look and state at start.
void PlaceControls(QWidget& window, Form1Controls& controls);
// The keyboard's path through the window; hidden and disabled controls are
// passed over by the toolkit itself.
void OrderTabs(const Form1Controls& controls);

}  // namespace ordalis
