/*
 * Keeps dated read-only copies of a task file in a folder beside it and lists them for display.
 * Saving and listing both take the folder from ArchiveFolder, so a copy lands where the list looks
 * for it. The stamp put before a copy's name later supplies its displayed date and its place in
 * the list, so writer and reader must agree on its layout.
 */
#include "core/model/archive.h"

#include <algorithm>
#include <system_error>

#include "core/model/file_io.h"
#include "core/model/text.h"

namespace zentyl {
namespace fs = std::filesystem;

std::string TaskBaseName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return Trim(name);
    // The extension starts at the last dot, but the cut is at its first occurrence: "a.dat.dat"
    // gives "a", while "plan.v2.dat" gives "plan.v2".
    const std::string_view ext = name.substr(dot);
    return Trim(name.substr(0, name.find(ext)));
}

fs::path ArchiveFolder(const Task& task) {
    return task.TaskDir / PathFromUtf8("Архив " + TaskBaseName(task.TaskFileName));
}

std::string ArchiveStamp(DateTime t) {
    const CalendarTime c = t.ToCalendar();
    // Zero padding gives 15 characters between the brackets; StampDate reads them by position, and
    // text order equals time order.
    return "[" + PadDecimal(c.year, 4) + "-" + PadDecimal(c.month, 2) + "-" + PadDecimal(c.day, 2) +
           "-" + PadDecimal(c.hour, 2) + PadDecimal(c.minute, 2) + "] ";
}

bool ArchiveTaskFile(const Task& task, fs::path& copy, std::string& error) {
    const fs::path folder = ArchiveFolder(task);
    std::error_code ec;
    // A folder that already exists sets no error.
    fs::create_directory(folder, ec);
    if (ec) {
        error =
            "не удалось создать папку архива '" + PathToUtf8(folder) + "': " + ErrorCodeText(ec);
        return false;
    }
    copy = folder / PathFromUtf8(ArchiveStamp(task.DataTime) + task.TaskFileName);
    if (IsReadOnlyFile(copy)) return true;  // this run's copy is already there
    // Copied beside its final name and renamed, so no half copy ever carries the stamp.
    fs::path temp = copy;
    // The added ending also keeps an unfinished copy out of ListArchives, which takes names ending
    // in ".dat".
    temp += ".~tmp";
    fs::remove(temp, ec);
    fs::copy_file(task.TaskPath(), temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) {
        // On the disk before it takes its stamped name: after a power cut a copy is whole or
        // absent.
        SyncFile(temp);
        // Done before the rename, so the stamped name never appears on a writable file that the
        // check above would not recognise as finished.
        MakeReadOnly(temp);
        fs::rename(temp, copy, ec);
    }
    if (ec) {
        // The text is built before the removal below, which reuses ec and would overwrite the
        // reason.
        error =
            "не удалось сделать архивную копию '" + PathToUtf8(copy) + "': " + ErrorCodeText(ec);
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

namespace {

// "YYYY-MM-DD-hhmm" after the first "[" of a copy's name shown as "DD.MM.YYYY hh:mm".
std::string StampDate(std::string_view name) {
    const std::size_t open = name.find('[');
    // The "[" and 15 characters must fit, else the date stays empty. "[2024-03-05-1407] a.dat"
    // gives "05.03.2024 14:07".
    if (open == std::string_view::npos || name.size() < open + 16) return {};
    const std::string_view s = name.substr(open + 1, 15);
    return std::string(s.substr(8, 2)) + "." + std::string(s.substr(5, 2)) + "." +
           std::string(s.substr(0, 4)) + " " + std::string(s.substr(11, 2)) + ":" +
           std::string(s.substr(13, 2));
}

}  // namespace

std::optional<std::vector<ArchiveRow>> ListArchives(const Task& task) {
    const std::string& name = task.TaskFileName;
    if (name.find('[') != std::string::npos && name.find(']') != std::string::npos) {
        return std::nullopt;
    }
    std::vector<ArchiveRow> rows;
    const fs::path folder = ArchiveFolder(task);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return rows;
    struct Entry {
        std::string name;
        std::uintmax_t size;
        std::string key;
    };
    std::vector<Entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = PathToUtf8(it->path().filename());
        // The length test comes first because size() - 4 would wrap around on a shorter name.
        if (file.size() < 4 ||
            !EqualsNoCase(std::string_view(file).substr(file.size() - 4), ".dat")) {
            continue;
        }
        // A separate code: a size that cannot be read counts as 0 and does not end the loop, which
        // stops on ec.
        std::error_code size_ec;
        const auto size = fs::file_size(it->path(), size_ec);
        Entry e{file, size_ec ? 0 : size, {}};
        e.key = ToUpperFold(file + "\t" + IntToStr(static_cast<long long>(e.size)));
        entries.push_back(std::move(e));
    }
    // Ascending by folded name, then by size as text; the reverse walk below puts the latest stamp
    // first.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.key < b.key; });
    rows.push_back({"Master-file", "****", PathToUtf8(task.TaskPath()), 1});
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        rows.push_back({StampDate(it->name), IntToStr(static_cast<long long>(it->size)),
                        PathToUtf8(folder / PathFromUtf8(it->name)), 2});
    }
    return rows;
}

}  // namespace zentyl
