// The save: "Enregistrer" takes the selection as it stands, holds the window's
// other controls still and rebuilds the backup folder on a thread of its own,
// showing its progress; at its end it reports first what went wrong and why,
// then every photo left out.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backup/save_selection.h"

class QWidget;

namespace ordalis {

class PhotoCount;
class RunTimer;
class SaveJob;
class Selection;
class StatusBox;

class Save : public QObject {
  Q_OBJECT

 public:
  // Everything the save may touch: its controls and the window's shared state.
  struct Controls {
    Selection& selection;
    StatusBox& statusBox;
    PhotoCount& count;
    RunTimer& timer;
    // Enabled by the save alone.
    QWidget& saveButton;
    // Held still for the length of a save.
    QWidget& sortButton;
    QWidget& driveList;
    QWidget& folderList;
    const std::string& backupFolder;
  };

  explicit Save(Controls controls);
  // As a quit.
  ~Save() override;
  Save(const Save&) = delete;
  Save& operator=(const Save&) = delete;

  void CmdEnregistre_Click();
  // The program is ending: the save under way stops before its next copy, or
  // its next entry of the old content to remove, and is not reported; nothing
  // is waited for: the step under way ends alone on its thread, which holds all
  // it uses and touches nothing of Qt.
  void Quit();

  // For tests: a faulty copy or flush in the place of the system's.
  void SetSteps(SaveSteps steps) { steps_ = std::move(steps); }

 signals:
  // A save's outcome is in the status box.
  void finished();

 private:
  void HoldControls();
  void ReleaseControls();
  void ShowSaveRule();
  // Once a frame while the save runs: its progress, or its end.
  void Watch();
  void ShowProgress();
  void JobFinished(SaveReport report);
  void Report(const SaveReport& report, const std::vector<std::string>& photos);

  const Controls c_;
  SaveSteps steps_;

  // The save under way and the thread doing its work, which shares the job and
  // hands over its report by value; after a quit the job stays, so that no
  // other save starts.
  std::shared_ptr<SaveJob> job_;
  std::future<SaveReport> report_;
  std::thread worker_;
  QTimer progressTimer_;
  QString shownProgress_;
};

}  // namespace ordalis
