// The program's one window: builds its controls from the layout table, owns the
// state the rooms share, and wires each control's event to the room handling it.
#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "exif/head_reader.h"
#include "exif/text_list.h"
#include "selection/selection.h"
#include "toolkit/dir_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/run_timer.h"
#include "ui/layout.h"


namespace ordalis {

class Calendar;
class CriteriaPanel;
class Errands;
class PhotoCount;
class Save;
class SortRun;


class Form1 : public QWidget {
  Q_OBJECT

 public:
  // How the window reaches its devices: the system's own, unless a test holds
  // or fails them.
  struct Devices {
    // A photo's head, for the sort run.
    HeadReader::ReadHead readHead;
    // The drives' roots.
    DriveList::VolumeSource volumes;
    // A folder's entries.
    DirList::Lister listFolder;
  };

  // backupFolder: where a save puts the selection (chosen by the program at
  // start, a temporary folder for tests).
  Form1(const Calendar& calendar, std::string backupFolder, Devices devices = {}, QWidget* parent = nullptr);
  ~Form1() override;

  // The controls of the layout table, and the run's timer.
  const Form1Controls& Controls() const { return controls_; }
  RunTimer& Timer1() { return timer1_; }

  // The selection list with its count, and the metadata list; both hidden.
  Selection& List1() { return selection_; }
  TextList& LstExif() { return lstExif_; }

  const std::string& BackupFolder() const { return backupFolder_; }

  // Opens the folder, named by its bytes, as the user's choice of it would. One
  // that cannot be opened is told in the status box with its cause, and the
  // lists stay where they were (on the start folder when they showed none yet).
  // While a save holds the folder list, the folder waits for the save's end, as
  // a user would; the last one asked for is opened then.
  void OpenFolder(const std::string& folder);
  // The save's handler, for tests that put faulty steps in its place and wait
  // for its end.
  Save& SaveHandler() { return *save_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void MakeHandlers(const Calendar& calendar, const Devices& devices);
  void WireEvents();
  void GoToStartFolder();
  // Asks for the folder; should it be refused, noneListed runs instead of the
  // usual report.
  void GoTo(const QString& folder, std::function<void()> noneListed);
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

  Form1Controls controls_;
  RunTimer timer1_;
  // The window is drawn at most once per frame, however often a run changes it.
  QElapsedTimer sinceDrawn_;
  QTimer drawTimer_;

  Selection selection_;
  TextList lstExif_;
  std::string backupFolder_;
  bool quitting_ = false;
  // The last folder opened on each drive in this run, for a change of drive.
  std::map<QString, QString> lastFolderOfDrive_;
  // The folder asked for by the window's own code, and what follows its refusal.
  QString trying_;
  std::function<void()> noneListed_;

  std::unique_ptr<PhotoCount> count_;
  std::unique_ptr<CriteriaPanel> criteriaPanel_;
  std::unique_ptr<SortRun> sortRun_;
  std::unique_ptr<Save> save_;
  // A folder asked for while a save held the folder list.
  std::optional<std::string> heldFolder_;
  // Why a folder named on the command line cannot be opened, found off the window's thread.
  std::unique_ptr<Errands> errands_;
};

}  // namespace ordalis
