/*
 * Loads a task file in two layers. LoadTask points the task at the new file, lets AnalyseTaskFile
 * read it, and puts the old identity back if that fails; then it rebuilds the table and updates
 * the recent files and the launch history. AnalyseTaskFile checks the file, upgrades its keywords,
 * reads the sections into separate trees and installs them only when all are read, then counts the
 * objects and fills the views. Because it clears the views at its start, messages gathered before
 * it are held back and added afterwards.
 */
#include "core/run/task_loader.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/model/codepage.h"
#include "core/model/file_io.h"
#include "core/model/info_file.h"
#include "core/model/launch_history.h"
#include "core/model/settings.h"
#include "core/model/task_migrate.h"
#include "core/model/task_path.h"
#include "core/model/task_reader.h"
#include "core/model/text.h"

namespace zentyl {
namespace fs = std::filesystem;

namespace {

struct InventoryType {
    const char* type;
    const char* line;  // "%d" is the count
};

// Counting order, then the order of the inventory lines.
constexpr std::array<std::string_view, 9> kCountOrder = {
    "GSM_TERMINAL",        "GSM_GATE",       "GSM_MODEM",
    "GPRS/TCP_GATE",       "GPRS/TCP_MODEM", "PLC_I_CONCENTRATOR",
    "PLC_II_CONCENTRATOR", "PLC_I_METER",    "MAILBOX"};
// The order differs from kCountOrder: PLC_I_METER stands before PLC_II_CONCENTRATOR here.
// CountTypes matches the two by name, so each type listed here must also be in kCountOrder, or its
// index would be 9, past the end of the counts.
constexpr std::array<InventoryType, 9> kInventoryLines = {{
    {"GSM_TERMINAL", "   GSM-терминалов: %d."},
    {"GSM_GATE", "   \tGSM-шлюзов: %d."},
    {"GSM_MODEM", "   \tGSM-модемов: %d."},
    {"GPRS/TCP_GATE", "   GPRS/TCP-шлюзов: %d."},
    {"GPRS/TCP_MODEM", "   GPRS/TCP-модемов: %d."},
    {"PLC_I_CONCENTRATOR", "   PLC-I концентраторов: %d."},
    {"PLC_I_METER", "   \tPLC-I счётчиков: %d."},
    {"PLC_II_CONCENTRATOR", "   PLC-II концентраторов: %d."},
    {"MAILBOX", "   \tPLC-II узлов: %d."},
}};

std::string WithNumber(std::string_view format, long long n) {
    return ReplaceAll(format, "%d", IntToStr(n));
}

// The identity of the loaded task, restored when a load does not complete.
struct TaskIdentity {
    fs::path dir;
    std::string name;
    bool read_only;
    std::optional<fs::file_time_type> age;
    DateTime data_time;

    // Copies the values, so it must be built before LoadTask overwrites the fields.
    explicit TaskIdentity(const Task& t)
        : dir(t.TaskDir),
          name(t.TaskFileName),
          read_only(t.TaskReadOnly),
          age(t.TaskFileAge),
          data_time(t.DataTime) {}
    void RestoreInto(Task& t) const {
        t.TaskDir = dir;
        t.TaskFileName = name;
        t.TaskReadOnly = read_only;
        t.TaskFileAge = age;
        t.DataTime = data_time;
    }
};

// Counts the objects of the nine kinds and numbers each kind from 1, as CountNodesOfType does
// for one kind (post-order), but in a single walk of the tree.
std::array<int, kCountOrder.size()> CountAndNumber(TNode& root) {
    std::array<int, kCountOrder.size()> counts{};
    struct Frame {
        TNode* node;
        int next;
    };
    // An explicit stack instead of recursion, so a deep tree does not use up the call stack. Each
    // frame remembers the next child to visit.
    std::vector<Frame> stack{{&root, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.node->ChildCount()) {
            // The index moves on before the push, because push_back may reallocate the stack and
            // leave f dangling.
            TNode* child = f.node->Child(f.next++);
            stack.push_back({child, 0});
            continue;
        }
        // The node is taken out of the frame before the pop destroys it. All its children are done
        // by now, so a nested object gets a lower number than an enclosing one of the same type.
        TNode* n = f.node;
        stack.pop_back();
        const std::string type = n->GetProp("TYPE", "");
        for (std::size_t k = 0; k < kCountOrder.size(); ++k) {
            if (type == kCountOrder[k]) {
                // The first object of a kind gets 1. A node of any other type keeps the Ordinal it
                // had.
                n->Ordinal = ++counts[k];
                break;
            }
        }
    }
    return counts;
}

void CountTypes(AppContext& app) {
    app.ui.SetProgressText("Подсчёт узлов разных типов");
    app.ui.SetProgressPosition(0);
    const auto counts = CountAndNumber(*app.task.ObjectsRoot);
    long long total = 0;
    for (int c : counts)
        total += c;
    app.ui.SetProgressPosition(Ui::kProgressMax);
    app.Inventory.AddLine(WithNumber("Обнаружено различных объектов: %d, в том числе:", total));
    for (const InventoryType& t : kInventoryLines) {
        const std::size_t k = static_cast<std::size_t>(
            std::find(kCountOrder.begin(), kCountOrder.end(), t.type) - kCountOrder.begin());
        app.Inventory.AddLine(WithNumber(t.line, counts[k]));
    }
}

void AttachInfoEntries(AppContext& app) {
    if (app.task.InfoEntries.empty()) return;
    app.ui.SetProgressText("Добавление информации из файла 'Info.txt'");
    app.ui.SetProgressPosition(Ui::kProgressMax);
    AttachInfo(*app.task.ObjectsRoot, app.task.InfoEntries, [&app](int done, int total) {
        // Multiplied before dividing: done / total alone would be 0 in integers until the last
        // step.
        app.ui.SetProgressPosition(Ui::kProgressMax * done / total);
    });
}

// Written to all three views, since AnalyseTaskFile has just emptied them and each would otherwise
// be blank without a reason.
void Notice(AppContext& app, const std::string& text) {
    app.Inventory.AddLine(text);
    app.DatText.AddLine(text);
    app.Log.AddLogLine(text);
}

}  // namespace

ViewColour ViewColourFor(bool auto_mode, bool read_only) {
    // Auto mode wins over read-only: a read-only task in auto mode is yellow.
    if (auto_mode) return ViewColour::AutoModeYellow;
    return read_only ? ViewColour::ReadOnlyGrey : ViewColour::Window;
}

LoadOutcome AnalyseTaskFile(AppContext& app) {
    Task& task = app.task;
    app.Inventory.Clear();
    app.Log.ClearLog();
    app.DatText.Clear();

    const fs::path path = task.TaskPath();
    const std::string shown = PathToUtf8(path);
    std::error_code ec;
    // The error_code form does not throw; a path whose status cannot be determined also counts as
    // missing.
    if (!fs::exists(path, ec)) {
        Notice(app, "Внимание! Файл задания '" + shown + "' не существует.");
        return LoadOutcome::Missing;
    }
    // A folder, a device or a pipe would block the reader or never end.
    if (!IsRegularFile(path)) {
        Notice(app, "Внимание! Файл задания '" + shown +
                        "' не прочитан: " + std::string(kNotARegularFile) + ".");
        return LoadOutcome::Unreadable;
    }
    // Opened only to find out whether it can be, so that a refusal becomes a notice and an outcome
    // before the real reading begins.
    std::FILE* probe = OpenFile(path, "rb");
    if (!probe) {
        Notice(app, "Внимание! Файл задания '" + shown + "' не удаётся открыть для чтения.");
        return LoadOutcome::Unreadable;
    }
    std::fclose(probe);
    // Must be known before the upgrade below, which a read-only file skips: its old keywords are
    // read as they stand.
    task.TaskReadOnly = IsReadOnlyFile(path);

    // The keywords are upgraded on the bytes already read; the file is rewritten only when
    // something changed and it may be written.
    std::string bytes = ReadTaskFileBytes(path);
    // Held until the line that announces the analysis has been added, so the inventory reads in
    // order.
    std::string upgrade_problem;
    if (!task.TaskReadOnly && MigrateTaskBytes(bytes)) {
        // The task is read from the upgraded text whether or not the file could take it.
        std::string error;
        if (!WriteFileAtomically(path, bytes, &error)) {
            upgrade_problem =
                "Внимание! Устаревшие ключевые слова обновлены при чтении, но файл '" + shown +
                "' перезаписать не удалось: " + error + ".";
        }
    }
    // Taken after the possible rewrite, so the stored time is that of the upgraded file. If it
    // cannot be read, TaskFileAge stays empty as LoadTask left it, and DataTime keeps its earlier
    // value.
    const auto age = fs::last_write_time(path, ec);
    if (!ec) {
        task.TaskFileAge = age;
        task.DataTime = FileTimeToDateTime(age);
    }
    app.Colour = ViewColourFor(app.Start.AutoMode, task.TaskReadOnly);
    if (task.TaskReadOnly) {
        app.Inventory.AddLine("");
        app.Inventory.AddLine(
            "----- ВНИМАНИЕ! ЭТОТ ФАЙЛ ЗАДАНИЯ ПРЕДНАЗНАЧЕН ТОЛЬКО ДЛЯ ЧТЕНИЯ! -----");
        app.Inventory.AddLine("");
    }
    app.Inventory.AddLine("Анализ файла '" + shown + "' начат.");
    if (!upgrade_problem.empty()) app.Inventory.AddLine(upgrade_problem);

    TaskTrees trees;
    {
        // The bytes are copied when the text view will need them again below; otherwise they are
        // moved out and not read afterwards.
        const TaskFileLines lines(app.KeepTaskText ? bytes : std::move(bytes));
        trees = ReadTaskSections(lines, task.TaskDir, [&app](int third) {
            app.ui.SetProgressPosition(Ui::kProgressMax * third / 3);
        });
    }
    // The notes are read before the trees are moved from.
    for (const ReadNote& note : trees.Notes)
        app.Inventory.AddLine(note.Text);
    // A throw while reading never gets here, so the previous trees are still in place. The
    // counting and the Info.txt entries below work on the newly installed ones.
    InstallTrees(task, std::move(trees));

    CountTypes(app);
    AttachInfoEntries(app);
    app.Inventory.AddLine("Анализ файла '" + shown + "' закончен.");
    if (app.KeepTaskText) app.DatText.SetLines(SplitLines(Cp1251ToUtf8(bytes)));
    app.Log.SetLines(task.LogRoot->Props.ToVector());
    // Without a result the list shown so far is kept.
    if (auto rows = ListArchives(task)) app.Archives = std::move(rows);
    return LoadOutcome::Loaded;
}

LoadOutcome LoadTask(AppContext& app, const fs::path& folder, const std::string& file_name) {
    Task& task = app.task;
    const ProgressScope shown(app.ui);
    const TaskIdentity previous(task);
    const TaskLocation location = SplitTaskPath(folder, file_name);
    // AnalyseTaskFile finds its file through these fields, so they are set before the outcome is
    // known.
    task.TaskFileName = location.FileName;
    task.TaskDir = location.Folder;
    task.TaskFileAge.reset();
    app.ui.SetProgressText("Чтение файла задания");
    app.ui.SetProgressPosition(0);
    std::string info_problem;
    // Read before the analysis, which attaches the entries to the new tree. A problem is kept
    // aside because the analysis clears the inventory.
    task.InfoEntries = ReadInfoEntries(task.TaskDir, &info_problem);
    task.NotFoundHolder->DeleteChildren();

    LoadOutcome outcome;
    try {
        outcome = AnalyseTaskFile(app);
    } catch (...) {
        // The exception leaves from here, so neither the table nor the recent files are touched.
        previous.RestoreInto(task);
        throw;
    }
    if (outcome != LoadOutcome::Loaded) previous.RestoreInto(task);
    app.ui.SetProgressPosition(Ui::kProgressMax);
    // Also runs after a missing or unreadable file; the table is then rebuilt from the previous
    // task, whose identity is already back.
    if (app.BuildTable) app.BuildTable(app);

    if (app.RecordRecentFiles) {
        // The list is taken from the settings as they are now: a program that never showed the
        // chooser (auto mode) must not write its empty list over the operator's.
        app.RecentList = ReadRecentFiles(app.Settings);
        // Taken from location, not from the task, which has its old names again after a failed
        // load. Such a file is still recorded.
        PushRecentFile(app.RecentList,
                       RecentFileEntry(location.Folder, location.FileName, app.ExeDir));
        WriteRecentFiles(app.Settings, app.RecentList);
        app.Settings.Save();
    }
    if (outcome == LoadOutcome::Loaded) {
        std::string history_problem;
        app.LaunchHistoryList = ReadLaunchHistory(task.TaskDir, &history_problem);
        for (const std::string* problem : {&info_problem, &history_problem}) {
            if (!problem->empty()) app.Inventory.AddLine(*problem);
        }
    }
    return outcome;
}

}  // namespace zentyl
