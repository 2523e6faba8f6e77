/*
 * Collects the rendered data of a task's cell nodes into a text file and tells the user where it
 * was saved. ExportAsq reads the clock once and passes that moment down, so the header line and
 * the file name agree. The whole text is built before the disk is touched. A folder that cannot be
 * created or a file that cannot be written ends in ExportError, so the message appears only after
 * a successful write.
 */
#include "core/table/asq_export.h"

#include "core/model/codepage.h"
#include "core/model/file_io.h"
#include "core/model/text.h"
#include "core/table/cell_context.h"
#include "core/table/csv_export.h"
#include "core/table/table_builder.h"

namespace zentyl {
namespace {

constexpr int kDefaultOrgCode = 999;

int OrgCode(const Task& task) {
    return task.OptionsNode ? task.OptionsNode->GetPropInt("ASQ_ORG_CODE", kDefaultOrgCode)
                            : kDefaultOrgCode;
}

std::filesystem::path AsqFolder(const Task& task, const std::filesystem::path& exe_dir) {
    const std::string folder = task.OptionsNode ? task.OptionsNode->GetProp("ASQ_FOLDER", "") : "";
    return folder.empty() ? exe_dir : FolderFromSetting(folder);
}

}  // namespace

std::vector<std::string> AsqLines(Task& task, DateTime now) {
    const int code = OrgCode(task);
    // A column node made up for this export, because RenderCell needs one; FILTER is the one
    // property set on it.
    TNode asq_column;
    asq_column.SetPropsText("FILTER=ASQ_DATA");
    // Stays alive until the return, so every RenderCell call in the loop runs inside it.
    const TargetTimeScope scope(task.TargetTime);
    // Element 0 is held back for the header, whose object count is known only after the loop.
    std::vector<std::string> lines(1);
    for (TNode* object : CollectCellNodes(*task.ObjectsRoot)) {
        lines.push_back(IntToStr(code) + "|" + object->GetProp("ASQ_ID", "") + "|" +
                        object->GetProp("ASQ_COMMENT", "") + "|" + object->RenderCell(asq_column));
    }
    const CalendarTime c = now.ToCalendar();
    const std::string comment =
        task.OptionsNode ? task.OptionsNode->GetProp("ASQ_COMMENT", "") : "";
    lines[0] = "$|" + IntToStr(static_cast<long long>(lines.size() - 1)) + "|" +
               PadDecimal(c.day, 2) + PadDecimal(c.month, 2) + PadDecimal(c.year, 4) + "|" +
               IntToStr(code) + "|" + comment;
    return lines;
}

std::string AsqFileName(int org_code, DateTime now) {
    const CalendarTime c = now.ToCalendar();
    // The code is padded here but not in the lines: 7 gives "007" in the name and "7" in the text.
    return PadDecimal(org_code, 3) + PadDecimal(c.year, 4) + PadDecimal(c.month, 2) +
           PadDecimal(c.day, 2) + PadDecimal(c.hour, 2) + PadDecimal(c.minute, 2) +
           PadDecimal(c.second, 2) + ".ASQ";
}

std::filesystem::path WriteAsqFile(Task& task, DateTime now, const std::filesystem::path& exe_dir) {
    return WriteAsqFileTo(task, now, AsqFolder(task, exe_dir));
}

std::filesystem::path WriteAsqFileTo(Task& task, DateTime now,
                                     const std::filesystem::path& folder) {
    std::string text;
    for (const std::string& line : AsqLines(task, now))
        text += line + "\r\n";
    std::error_code ec;
    // With `ec` neither call throws; a failed existence check counts as "not there", and
    // create_directory then sets `ec` anew.
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directory(folder, ec);
        if (ec) {
            throw ExportError("не удалось создать папку '" + PathToUtf8(folder) +
                              "': " + ErrorCodeText(ec));
        }
    }
    const std::filesystem::path path = folder / AsqFileName(OrgCode(task), now);
    std::string error;
    if (!WriteFileAtomically(path, Utf8ToCp1251(text), &error)) {
        throw ExportError("не удалось записать файл '" + PathToUtf8(path) + "': " + error);
    }
    return path;
}

std::filesystem::path ExportAsq(Task& task, Clock& clock, const std::filesystem::path& exe_dir,
                                Ui& ui) {
    const std::filesystem::path path = WriteAsqFile(task, clock.Now(), exe_dir);
    std::string folder = PathToUtf8(path.parent_path());
    // A root such as "C:\" already ends in the separator and must not get a second one.
    if (folder.empty() || folder.back() != std::filesystem::path::preferred_separator) {
        folder += static_cast<char>(std::filesystem::path::preferred_separator);
    }
    ui.ShowInformation("Файл '" + PathToUtf8(path.filename()) + "'\r\nсохранён в папку '" + folder +
                       "'");
    return path;
}

}  // namespace zentyl
