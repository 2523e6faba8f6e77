#pragma once
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/model/ini_file.h"
#include "core/model/task.h"
#include "core/platform/ui.h"
#include "core/table/data_table.h"

namespace zentyl {

// A CSV or ASQ file that could not be written; the message is one line (UTF-8).
class ExportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Puts TableText on the clipboard.
void CopyTableToClipboard(const DataTable& table, Ui& ui);

// The CSV file's name: "[YYYY-MM-DD-hhmm] " (data time, only with the stamp) + the task file's
// name up to its extension + ".csv".
std::string CsvFileName(const std::string& task_file_name, DateTime data_time, bool stamp);

// After a run: when the settings file has a section AutoExportCSV, puts the table on the
// clipboard and writes it (Windows-1251, CR LF, one more CR LF at the end) into FOLDER (default
// exe_dir), overwriting. Returns the file written, nullopt when not configured. Throws
// ExportError when the file cannot be written.
std::optional<std::filesystem::path> AutoExportCsv(const DataTable& table, const Task& task,
                                                   const IniFile& settings,
                                                   const std::filesystem::path& exe_dir, Ui& ui);

// A folder named in a settings or task file: a trailing separator of either kind is dropped.
std::filesystem::path FolderFromSetting(const std::string& text);

}  // namespace zentyl
