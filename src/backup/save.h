// The save: "Enregistrer" rebuilds the backup folder, copies every photo of the
// selection into it and reports in the status box what was copied and what was not.
#pragma once

#include <functional>
#include <string>

#include "exif/text_list.h"

class QLabel;
class QPushButton;

namespace ordalis {

class RunTimer;
class StatusBox;

class Save {
 public:
  // Everything the save may touch. quitting tells whether the user has asked to
  // end the program while the save let the window's events through.
  Save(TextList& list1, int& selectionCount, StatusBox& txtDate, QLabel& label4,
       QLabel& lblNbrphot, RunTimer& timer1, QPushButton& cmdEnregistre,
       const std::string& backupFolder, std::function<bool()> quitting);

  void CmdEnregistre_Click();

 private:
  // True when an entry of the selection lies inside the backup folder, which the
  // save is about to empty.
  bool SelectionInsideBackup() const;
  bool Quitting() const { return quitting_ && quitting_(); }

  TextList& list1_;
  int& selectionCount_;
  StatusBox& txtDate_;
  QLabel& label4_;
  QLabel& lblNbrphot_;
  RunTimer& timer1_;
  QPushButton& cmdEnregistre_;
  const std::string& backupFolder_;
  std::function<bool()> quitting_;

  // Set for the whole of a save, events let through included.
  bool saving_ = false;
};

}  // namespace ordalis
