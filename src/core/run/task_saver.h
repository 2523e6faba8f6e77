#pragma once
#include "core/model/task_writer.h"
#include "core/run/app_context.h"

namespace zentyl {

// Saves the loaded task with the current protocol (the file, then its archive copy) and brings
// what shows the task up to date: the archive list gets the new copy, the task text is the
// file as written.
SaveResult SaveTaskAndRefresh(AppContext& app);

}  // namespace zentyl
