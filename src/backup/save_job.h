// One save's work, on a thread of its own: it owns the photos it copies and the
// steps it takes, shows how far it got while it runs, and says finished once its
// report is whole.
#pragma once

#include <QObject>

#include <atomic>
#include <string>
#include <vector>

#include "backup/save_selection.h"

namespace ordalis {

class SaveJob : public QObject {
  Q_OBJECT

 public:
  SaveJob(std::vector<std::string> photos, std::string backup, SaveSteps steps);

  // The work itself, on the thread that runs it; finished is emitted from there.
  void Run();

  const std::vector<std::string>& Photos() const { return photos_; }
  // Read by the window while the work runs; its stop flag set by the window.
  SaveProgress& Progress() { return progress_; }
  // True once the report is whole.
  bool Done() const { return done_; }
  // Read once finished has come.
  const SaveReport& Report() const { return report_; }

 signals:
  void finished();

 private:
  const std::vector<std::string> photos_;
  const std::string backup_;
  const SaveSteps steps_;
  SaveProgress progress_;
  SaveReport report_;
  std::atomic<bool> done_{false};
};

}  // namespace ordalis
