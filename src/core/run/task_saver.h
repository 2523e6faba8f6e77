#pragma once
#include "core/log/run_log.h"
#include "core/model/task_writer.h"
#include "core/run/app_context.h"

namespace zentyl {

// Saves the task with the protocol in its LOG section, then tells the protocol what the save
// left out (objects without any text) and whether the file had to be rewritten in place. Every
// program saves through this, so an operator reads the same notes wherever the save ran.
SaveResult SaveTaskAndLog(Task& task, RunLog& log, DateTime now);

// SaveTaskAndLog for the loaded task, then brings what shows the task up to date: the archive
// list gets the new copy, the task text is the file as written.
SaveResult SaveTaskAndRefresh(AppContext& app);

}  // namespace zentyl
