/*
 * Hands the protocol lines to the task writer before logging its notes and warnings, so that save
 * does not contain them.
 */
#include "core/run/save_task.h"

namespace zentyl {

SaveResult SaveTaskAndLog(Task& task, RunLog& log, DateTime now) {
    SaveResult saved = SaveTaskFile(task, log.Lines(), now);
    for (const std::string& note : saved.Notes)
        log.LogMessage(note, LogInfo);
    for (const std::string& warning : saved.Warnings)
        log.LogMessage(warning, LogWarning);
    return saved;
}

}  // namespace zentyl
