/*
 * Runs SaveSelection on the job's own photos, folder and steps, with progress another thread may
 * read meanwhile.
 */
#include "backup/save_job.h"

#include <utility>

namespace ordalis {

SaveJob::SaveJob(std::vector<std::string> photos, std::string backup, SaveSteps steps)
    : photos_(std::move(photos)), backup_(std::move(backup)), steps_(std::move(steps)) {}

SaveReport SaveJob::Run() { return SaveSelection(photos_, backup_, steps_, progress_); }

}  // namespace ordalis
