// The save: "Enregistrer" rebuilds the backup folder, copies the selection as it
// stood at the click into it, shows its progress, waits until the copies are on
// the device, and reports first what went wrong and why, then every photo left out.
#pragma once

#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "backup/save_selection.h"
#include "exif/text_list.h"

class QEventLoop;
class QLabel;
class QPushButton;
class QWidget;

namespace ordalis {

class RunTimer;
class StatusBox;

class Save {
 public:
  // Everything the save may touch: its controls and the window's shared state.
  struct Controls {
    TextList& List1;
    int& SelectionCount;
    StatusBox& TxtDate;
    QLabel& LblNbrphot;
    QLabel& Label4;
    RunTimer& Timer1;
    QPushButton& CmdEnregistre;
    // Held still for the length of a save.
    QWidget& CmdTri;
    QWidget& Drive1;
    QWidget& Dir1;
    const std::string& BackupFolder;
    // Whether the user has asked to end the program while the save let the
    // window's events through.
    std::function<bool()> Quitting;
  };

  explicit Save(Controls controls);
  ~Save();
  Save(const Save&) = delete;
  Save& operator=(const Save&) = delete;

  void CmdEnregistre_Click();

  // For tests: a faulty copy or flush in the place of the system's.
  void SetSteps(SaveSteps steps) { steps_ = std::move(steps); }

 private:
  struct Job;

  bool Quitting() const { return c_.Quitting && c_.Quitting(); }
  void HoldControls(bool held);
  void ShowProgress();
  void Report(const SaveReport& report, int n);

  const Controls c_;
  SaveSteps steps_;

  // Set for the whole of a save, events let through included.
  bool saving_ = false;
  // The save under way, and the thread doing its work; after a quit both stay
  // until the window goes.
  std::shared_ptr<Job> job_;
  std::thread worker_;
  QEventLoop* waitLoop_ = nullptr;
  QTimer progressTimer_;
  QString shownProgress_;
};

}  // namespace ordalis
