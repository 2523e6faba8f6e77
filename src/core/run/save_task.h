#pragma once
#include "core/log/run_log.h"
#include "core/model/task_writer.h"

namespace zentyl {

// Saves the task with the protocol in its LOG section, then tells the protocol what the save
// left out (objects without any text) and whether the file had to be rewritten in place.
SaveResult SaveTaskAndLog(Task& task, RunLog& log, DateTime now);

}  // namespace zentyl
