// One save's work, on a thread of its own: it owns the photos it copies and the
// steps it takes, shows how far it got while it runs, and gives its report by
// value once whole. Nothing of Qt is in it, so that a flush left to end alone
// after the window has gone needs nothing the window had.
#pragma once

#include <string>
#include <vector>

#include "backup/save_selection.h"

namespace ordalis {

class SaveJob {
 public:
  SaveJob(std::vector<std::string> photos, std::string backup, SaveSteps steps);

  // The work itself, on the thread that runs it.
  SaveReport Run();

  const std::vector<std::string>& Photos() const { return photos_; }
  // Read by the window while the work runs; its stop flag set by the window.
  SaveProgress& Progress() { return progress_; }

 private:
  const std::vector<std::string> photos_;
  const std::string backup_;
  const SaveSteps steps_;
  SaveProgress progress_;
};

}  // namespace ordalis
