#include "core/table/table_builder.h"

#include <unordered_map>

#include "core/model/text.h"
#include "core/table/cell_context.h"
#include "core/table/month.h"
#include "core/table/recalc.h"

namespace zentyl {
namespace {

// Objects with a cell routine, in pre-order (parents before children, file order); iterative so
// that a deep tree cannot exhaust the stack.
std::vector<TNode*> CollectCellNodes(TNode& root) {
    std::vector<TNode*> found;
    std::vector<TNode*> stack{&root};
    while (!stack.empty()) {
        TNode* n = stack.back();
        stack.pop_back();
        if (n != &root && n->HasCellHandler()) found.push_back(n);
        for (int i = n->ChildCount() - 1; i >= 0; --i)
            stack.push_back(n->Child(i));
    }
    return found;
}

// COLUMN objects below the TABLE object, in pre-order.
std::vector<TNode*> CollectColumns(TNode& table) {
    std::vector<TNode*> found;
    std::vector<TNode*> stack;
    for (int i = table.ChildCount() - 1; i >= 0; --i)
        stack.push_back(table.Child(i));
    while (!stack.empty()) {
        TNode* n = stack.back();
        stack.pop_back();
        if (n->IsType("COLUMN")) found.push_back(n);
        for (int i = n->ChildCount() - 1; i >= 0; --i)
            stack.push_back(n->Child(i));
    }
    return found;
}

void SetUpColumn(DataTable& table, int c, TNode& column, const Task& task) {
    TableColumn& col = table.Columns[static_cast<std::size_t>(c)];
    col = TableColumn{};
    col.ColumnObject = &column;
    std::string title = ExpandTitleDate(column.GetProp("TITLE", ""), task.DataTime);
    std::string subtitle;
    col.Width = column.GetPropInt("WIDTH", DataTable::kDefaultWidth);
    const std::string value = column.GetProp("VALUE", "");
    if (value == "BINDATA") {
        const CalendarTime target = task.TargetTime.ToCalendar();
        const int m = column.GetPropInt("M", target.month);
        const int y = column.GetPropInt("Y", target.year);
        const auto [month, year] = ResolveMonth(target.month, target.year, m, y);
        title += '\t';
        subtitle = MonthName(month) + " " + IntToStr(year) + "\t";
    } else if (value == "NUM") {
        table.FixedColumns = 1;
    }
    const std::string align = column.GetProp("ALIGN", "C");
    col.Align = align.empty() ? 'C' : align[0];
    table.Cell(c, 0) = std::move(title);
    table.Cell(c, 1) = std::move(subtitle);
}

}  // namespace

void BuildTable(TableEnv& env) {
    const TNode* options = env.task.OptionsNode;
    const int shift_hours = options ? options->GetPropInt("TARGET_TIMESHIFT", 0) : 0;
    env.task.TargetTime = env.clock.Now() + DateTime(shift_hours / 24.0);
    BuildTableColumns(env);
    FillTable(env);
}

void BuildTableColumns(TableEnv& env) {
    DataTable& table = env.table;
    table.Reset();
    TNode* table_object = env.task.InterfaceRoot->FindNextNodeOfType("TABLE", wmBranch, nullptr);
    if (!table_object) return;
    const std::vector<TNode*> columns = CollectColumns(*table_object);
    // A grid keeps at least one column.
    table.SetColumnCount(std::max<int>(1, static_cast<int>(columns.size())));
    for (auto& column : table.Columns)
        column = TableColumn{};
    for (auto& cell : table.Rows[0].Cells)
        cell.clear();
    for (auto& cell : table.Rows[1].Cells)
        cell.clear();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        SetUpColumn(table, static_cast<int>(c), *columns[c], env.task);
    }
    const std::vector<TNode*> objects = CollectCellNodes(*env.task.ObjectsRoot);
    table.Rows.resize(DataTable::kHeaderRows);
    table.Rows.reserve(DataTable::kHeaderRows + objects.size());
    for (TNode* object : objects)
        table.AppendRow(object);
}

void FillTableRow(TableEnv& env, int row) {
    TNode* object = env.table.RowObject(row);
    if (!object) return;
    const TargetTimeScope scope(env.task.TargetTime);
    for (int c = 0; c < env.table.ColumnCount(); ++c) {
        if (TNode* column = env.table.ColumnObject(c))
            env.table.Cell(c, row) = GetCellText(*object, *column);
    }
}

void FillTable(TableEnv& env) {
    DataTable& table = env.table;
    {
        RowProgress progress(env.ui, "Построение таблицы");
        const TargetTimeScope scope(env.task.TargetTime);
        for (int r = DataTable::kHeaderRows; r < table.RowCount(); ++r) {
            FillTableRow(env, r);
            progress.Step(r, table.RowCount());
        }
    }
    RecalcTable(env);
    const TNode* options = env.task.OptionsNode;
    if (options && options->GetPropBool("SHOW_NOT_FOUND", false)) AddNotFoundMailboxes(env);
    if (table.SortPrimary >= 0 && table.SortSecondary >= 0 && env.SortTable) env.SortTable(table);
}

void AddNotFoundMailboxes(TableEnv& env) {
    DataTable& table = env.table;
    // Entries by name; each mailbox row takes away the last remaining entry of its address.
    struct Entry {
        std::string name, value;
        bool taken = false;
    };
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::vector<std::size_t>> by_name;
    for (const std::string& line : env.task.InfoEntries) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;  // not a NAME=VALUE line
        by_name[line.substr(0, eq)].push_back(entries.size());
        entries.push_back({line.substr(0, eq), line.substr(eq + 1)});
    }
    RowProgress progress(env.ui, "Добавление необнаруженных узлов");
    for (int r = table.RowCount() - 1; r >= DataTable::kHeaderRows; --r) {
        progress.Step(r, table.RowCount());
        const TNode* object = table.RowObject(r);
        if (!object || !object->IsType("MAILBOX")) continue;
        auto it = by_name.find(object->GetProp("ADDR", ""));
        if (it == by_name.end() || it->second.empty()) continue;
        entries[it->second.back()].taken = true;
        it->second.pop_back();
    }
    progress.Step(0, 1);
    const TargetTimeScope scope(env.task.TargetTime);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        progress.Step(static_cast<long long>(i), static_cast<long long>(entries.size()));
        if (entries[i].taken) continue;
        TNode* mailbox = TNode::Create(*env.task.NotFoundHolder);
        mailbox->SetPropsText(ReplaceAll(
            "TYPE=MAILBOX; ADDR=" + entries[i].name + "; STATUS=NotFound; " + entries[i].value, ";",
            "\n"));
        FillTableRow(env, table.AppendRow(mailbox));
    }
}

}  // namespace zentyl
