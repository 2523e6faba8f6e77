/*
 * Stores the launch history of a task as numbered keys in one ini section, newest line first.
 * Callers read the list, put a new line on top and write the whole list back; the key numbers are
 * made anew at each write and ignored on reading.
 */
#include "core/model/launch_history.h"

#include "core/model/file_io.h"
#include "core/model/ini_file.h"
#include "core/model/text.h"

namespace zentyl {

std::vector<std::string> ReadLaunchHistory(const std::filesystem::path& task_dir,
                                           std::string* problem) {
    std::vector<std::string> lines;
    const IniFile ini(task_dir / kLaunchHistoryFileName);
    if (problem && !ini.LoadError().empty())
        *problem = UnreadFileWarning(ini.Path(), ini.LoadError());
    for (auto& [key, value] : ini.ReadSectionValues(kLaunchHistorySection)) {
        lines.push_back(std::move(value));
    }
    return lines;
}

bool WriteLaunchHistory(const std::filesystem::path& task_dir,
                        const std::vector<std::string>& lines, std::string* error) {
    IniFile ini(task_dir / kLaunchHistoryFileName);
    // Without this, keys 4 and 5 of an earlier five-line list would survive the writing of three
    // lines. An empty list leaves no section at all.
    ini.EraseSection(kLaunchHistorySection);
    const std::size_t n = std::min<std::size_t>(lines.size(), kLaunchHistoryMax);
    for (std::size_t i = 0; i < n; ++i) {
        ini.WriteString(kLaunchHistorySection, IntToStr(static_cast<long long>(i + 1)), lines[i]);
    }
    return ini.Save(error);
}

void AddLaunchHistoryLine(std::vector<std::string>& lines, std::string line) {
    lines.insert(lines.begin(), std::move(line));
    // New lines enter at the front, so the cut removes the oldest.
    if (lines.size() > kLaunchHistoryMax) lines.resize(kLaunchHistoryMax);
}

std::string FormatLaunchStart(DateTime start) {
    const CalendarTime c = start.ToCalendar();
    return PadDecimal(c.day, 2) + "." + PadDecimal(c.month, 2) + "." + PadDecimal(c.year, 4) + " " +
           PadDecimal(c.hour, 2) + "." + PadDecimal(c.minute, 2);
}

}  // namespace zentyl
