// The program's one window: builds its controls from the layout table, owns the
// state the rooms share, and wires each control's event to the room handling it.
#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

#include "exif/text_list.h"
#include "ui/toolkit/run_timer.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace ordalis {

class Calendar;
class CriteriaPanel;
class DirList;
class DriveList;
class FileList;
class Save;
class SortRun;
class StatusBox;

class Form1 : public QWidget {
  Q_OBJECT

 public:
  // backupFolder: where a save puts the selection (chosen by the program at
  // start, a temporary folder for tests).
  Form1(const Calendar& calendar, std::string backupFolder, QWidget* parent = nullptr);
  ~Form1() override;

  // The controls, by their names in the layout table.
  QPushButton& Cmdquit() const { return *cmdquit_; }
  StatusBox& TxtDate() const { return *txtDate_; }
  QPushButton& CmdEnregistre() const { return *cmdEnregistre_; }
  QPushButton& CmdTri() const { return *cmdTri_; }
  QCheckBox& CheckJ() const { return *checkJ_; }
  QCheckBox& CheckM() const { return *checkM_; }
  QCheckBox& CheckA() const { return *checkA_; }
  QScrollBar& VScrollJ() const { return *vScrollJ_; }
  QScrollBar& VScrollM() const { return *vScrollM_; }
  QScrollBar& VScrollA() const { return *vScrollA_; }
  QLineEdit& TxtJour() const { return *txtJour_; }
  QLineEdit& TxtMois() const { return *txtMois_; }
  QLineEdit& TxtAnnee() const { return *txtAnnee_; }
  DriveList& Drive1() const { return *drive1_; }
  FileList& File1() const { return *file1_; }
  DirList& Dir1() const { return *dir1_; }
  QLabel& Label1() const { return *label1_; }
  QLabel& Label2() const { return *label2_; }
  QLabel& Label3() const { return *label3_; }
  QLabel& Label4() const { return *label4_; }
  QLabel& Label5() const { return *label5_; }
  QLabel& LblNbrphot() const { return *lblNbrphot_; }
  QLabel& LblSelecDate() const { return *lblSelecDate_; }
  RunTimer& Timer1() { return timer1_; }

  // The hidden lists and the selection count.
  TextList& List1() { return list1_; }
  TextList& LstExif() { return lstExif_; }
  int& SelectionCount() { return selectionCount_; }

  const std::string& BackupFolder() const { return backupFolder_; }
  // The save's handler, for tests that put faulty steps in its place.
  Save& SaveHandler() { return *save_; }
  // Set once the user has asked to quit; a loop that lets events through checks
  // it so that nothing new starts after the quit.
  bool Quitting() const { return quitting_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void SetTabOrder();
  void WireEvents();
  void GoToStartFolder();
  void Report(const QString& line);

  // This window's own handlers.
  void Form_Load();
  void Form_MouseDown(Qt::MouseButton button);
  void Label5_MouseDown(Qt::MouseButton button);
  void Label3_MouseDown(Qt::MouseButton button);
  void Drive1_Change();
  void Dir1_Change();
  void Dir1_Refused(const QString& folder);
  void Cmdquit_Click();
  void Drag(Qt::MouseButton button);

  // The sort run's and the save's events, handed to their rooms.
  void CmdTri_Click();
  void Timer1_Timer();
  void File1_Click();
  void CmdEnregistre_Click();

  QPixmap background_;

  QPushButton* cmdquit_ = nullptr;
  StatusBox* txtDate_ = nullptr;
  QPushButton* cmdEnregistre_ = nullptr;
  QPushButton* cmdTri_ = nullptr;
  QCheckBox* checkA_ = nullptr;
  QCheckBox* checkM_ = nullptr;
  QCheckBox* checkJ_ = nullptr;
  QScrollBar* vScrollA_ = nullptr;
  QScrollBar* vScrollM_ = nullptr;
  QScrollBar* vScrollJ_ = nullptr;
  QLineEdit* txtAnnee_ = nullptr;
  QLineEdit* txtMois_ = nullptr;
  QLineEdit* txtJour_ = nullptr;
  DriveList* drive1_ = nullptr;
  FileList* file1_ = nullptr;
  DirList* dir1_ = nullptr;
  QLabel* label5_ = nullptr;
  QLabel* label3_ = nullptr;
  QLabel* label2_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* label4_ = nullptr;
  QLabel* lblNbrphot_ = nullptr;
  QLabel* lblSelecDate_ = nullptr;
  RunTimer timer1_;
  // The window is drawn at most once per frame, however often a run changes it.
  QElapsedTimer sinceDrawn_;
  QTimer drawTimer_;

  TextList list1_;
  TextList lstExif_;
  int selectionCount_ = 0;
  std::string backupFolder_;
  bool quitting_ = false;
  // The last folder opened on each drive in this run, for a change of drive.
  std::map<QString, QString> lastFolderOfDrive_;

  std::unique_ptr<CriteriaPanel> criteriaPanel_;
  std::unique_ptr<SortRun> sortRun_;
  std::unique_ptr<Save> save_;
};

}  // namespace ordalis
