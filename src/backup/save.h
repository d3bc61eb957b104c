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
  // Everything the save may touch. cmdTri, drive1 and dir1 are held still for the
  // length of a save. quitting tells whether the user has asked to end the
  // program while the save let the window's events through.
  Save(TextList& list1, int& selectionCount, StatusBox& txtDate, QLabel& label4,
       QLabel& lblNbrphot, RunTimer& timer1, QPushButton& cmdEnregistre, QWidget& cmdTri,
       QWidget& drive1, QWidget& dir1, const std::string& backupFolder,
       std::function<bool()> quitting);
  ~Save();
  Save(const Save&) = delete;
  Save& operator=(const Save&) = delete;

  void CmdEnregistre_Click();

  // For tests: a faulty copy or flush in the place of the system's.
  void SetSteps(SaveSteps steps) { steps_ = std::move(steps); }

 private:
  struct Job;

  bool Quitting() const { return quitting_ && quitting_(); }
  void HoldControls(bool held);
  void ShowProgress();
  void Report(const SaveReport& report, int n);

  TextList& list1_;
  int& selectionCount_;
  StatusBox& txtDate_;
  QLabel& label4_;
  QLabel& lblNbrphot_;
  RunTimer& timer1_;
  QPushButton& cmdEnregistre_;
  QWidget& cmdTri_;
  QWidget& drive1_;
  QWidget& dir1_;
  const std::string& backupFolder_;
  std::function<bool()> quitting_;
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
