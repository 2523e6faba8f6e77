#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/model/task.h"
#include "core/platform/clock.h"
#include "core/platform/ui.h"

namespace zentyl {

// The lines of the utility's ASQ import file made at `now`: a header ("$|count|DDMMYYYY|code|
// comment") and one line per object with a cell routine, in tree order (code|ASQ_ID|ASQ_COMMENT|
// the object's ASQ data string). Not-found mailboxes are not included.
std::vector<std::string> AsqLines(Task& task, DateTime now);

// "CCCYYYYMMDDhhmmss.ASQ" of the organisation code and the moment of export.
std::string AsqFileName(int org_code, DateTime now);

// Writes the ASQ file (Windows-1251, CR LF) into ASQ_FOLDER of OPTIONS (default exe_dir),
// creating that folder (one level) if needed, and returns its path. Throws ExportError or
// std::filesystem::filesystem_error when the folder or the file cannot be made.
std::filesystem::path WriteAsqFile(Task& task, DateTime now, const std::filesystem::path& exe_dir);

// WriteAsqFile at the clock's time, then the information message naming file and folder.
std::filesystem::path ExportAsq(Task& task, Clock& clock, const std::filesystem::path& exe_dir,
                                Ui& ui);

}  // namespace zentyl
