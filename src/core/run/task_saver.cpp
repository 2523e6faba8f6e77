#include "core/run/task_saver.h"

#include "core/model/archive.h"
#include "core/model/codepage.h"
#include "core/model/task_reader.h"
#include "core/model/text.h"

namespace zentyl {

SaveResult SaveTaskAndLog(Task& task, RunLog& log, DateTime now) {
    SaveResult saved = SaveTaskFile(task, log.Lines(), now);
    for (const std::string& note : saved.Notes)
        log.LogMessage(note, LogInfo);
    for (const std::string& warning : saved.Warnings)
        log.LogMessage(warning, LogWarning);
    return saved;
}

SaveResult SaveTaskAndRefresh(AppContext& app) {
    SaveResult result = SaveTaskAndLog(app.task, app.Log, app.clock.Now());
    if (!result.FileWritten) return result;
    if (auto rows = ListArchives(app.task)) app.Archives = std::move(rows);
    if (app.KeepTaskText) {
        try {
            app.DatText.SetLines(SplitLines(Cp1251ToUtf8(ReadTaskFileBytes(app.task.TaskPath()))));
        } catch (const std::exception&) {
            // The file was written a moment ago; if it cannot be read back the view keeps the
            // text it had, and the save itself stands.
        }
    }
    return result;
}

}  // namespace zentyl
