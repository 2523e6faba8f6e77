/*
 * Sends the table's text to the clipboard and, when the settings have the export section, to a CSV
 * file as well. AutoExportCsv builds the text once and fills the clipboard before it writes, so a
 * failed write still leaves the table there to paste.
 */
#include "core/table/csv_export.h"

#include "core/model/codepage.h"
#include "core/model/file_io.h"
#include "core/model/text.h"
#include "core/table/table_text.h"

namespace zentyl {

void CopyTableToClipboard(const DataTable& table, Ui& ui) {
    ui.SetClipboardText(TableText(table));
}

std::string CsvFileName(const std::string& task_file_name, DateTime data_time, bool stamp) {
    std::string prefix;
    if (stamp) {
        const CalendarTime c = data_time.ToCalendar();
        prefix = "[" + PadDecimal(c.year, 4) + "-" + PadDecimal(c.month, 2) + "-" +
                 PadDecimal(c.day, 2) + "-" + PadDecimal(c.hour, 2) + PadDecimal(c.minute, 2) +
                 "] ";
    }
    // The name up to the first occurrence of its extension (normally the name without ".dat").
    std::string base = task_file_name;
    const std::size_t dot = task_file_name.rfind('.');
    // The last dot gives the extension, but the cut is at its first occurrence: "a.data.dat" has
    // ".dat", first found at 1, and becomes "a". A name without a dot stays whole.
    if (dot != std::string::npos)
        base = task_file_name.substr(0, task_file_name.find(task_file_name.substr(dot)));
    return prefix + base + ".csv";
}

std::filesystem::path FolderFromSetting(const std::string& text) {
    std::string folder = text;
    // The size test keeps a lone separator, so "/" does not become an empty path.
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return PathFromTaskText(folder);
}

std::optional<std::filesystem::path> AutoExportCsv(const DataTable& table, const Task& task,
                                                   const IniFile& settings,
                                                   const std::filesystem::path& exe_dir, Ui& ui) {
    constexpr std::string_view kSection = "AutoExportCSV";
    if (!settings.SectionExists(kSection)) return std::nullopt;
    // Only the exact text "YES" turns the stamp on.
    const bool stamp = settings.ReadString(kSection, "TIMESTAMP", "NO") == "YES";
    const std::string folder = settings.ReadString(kSection, "FOLDER", "");
    const std::filesystem::path dir = folder.empty() ? exe_dir : FolderFromSetting(folder);
    const std::string text = TableText(table);
    ui.SetClipboardText(text);
    const std::filesystem::path path =
        dir / PathFromUtf8(CsvFileName(task.TaskFileName, task.DataTime, stamp));
    std::string error;
    // The text stays UTF-8 for the clipboard and is converted for the file alone.
    if (!WriteFileAtomically(path, Utf8ToCp1251(text + "\r\n"), &error)) {
        throw ExportError("не удалось записать файл '" + PathToUtf8(path) + "': " + error);
    }
    return path;
}

}  // namespace zentyl
