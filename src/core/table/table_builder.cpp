#include "core/table/table_builder.h"

#include <limits>
#include <optional>
#include <unordered_map>

#include "core/model/text.h"
#include "core/table/cell_context.h"
#include "core/table/mailbox_cell.h"
#include "core/table/month.h"
#include "core/table/plc1_meter_cell.h"
#include "core/table/recalc.h"
#include "core/table/sibling_prop.h"

namespace zentyl {
namespace {

// Every node below root, root itself not, in pre-order (parents before children, file order);
// iterative so that a deep tree cannot exhaust the stack.
std::vector<TNode*> NodesBelow(TNode& root) {
    std::vector<TNode*> found;
    std::vector<TNode*> stack;
    for (int i = root.ChildCount() - 1; i >= 0; --i)
        stack.push_back(root.Child(i));
    while (!stack.empty()) {
        TNode* n = stack.back();
        stack.pop_back();
        found.push_back(n);
        for (int i = n->ChildCount() - 1; i >= 0; --i)
            stack.push_back(n->Child(i));
    }
    return found;
}

// COLUMN objects below the TABLE object, in pre-order.
std::vector<TNode*> CollectColumns(TNode& table) {
    std::vector<TNode*> found;
    for (TNode* n : NodesBelow(table)) {
        if (n->IsType("COLUMN")) found.push_back(n);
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

// TNode::BindCellHandler with the TYPE read by the caller (which finds the parent's lines once for
// all its children). The outcome for the last TYPE text is kept: rows of one type follow each
// other, and the lookup folds the case of every registered type.
class CellRoutineBinder {
  public:
    bool Bind(TNode& object, std::string_view type) {
        if (known_ && type == type_) {
            if (found_) object.CellHandler = routine_;
            return found_;
        }
        found_ = object.BindCellHandler(type);
        routine_ = object.CellHandler;
        type_.assign(type);
        known_ = true;
        return found_;
    }

  private:
    bool known_ = false;
    std::string type_;
    CellRoutine routine_ = nullptr;
    bool found_ = false;
};

// The rows of the last build, lending their cells' storage to the new ones: a rebuild writes
// texts of the same lengths again, without a heap block per cell.
class SpareRows {
  public:
    void Take(std::vector<TableRow> rows) {
        rows_ = std::move(rows);
        next_ = 0;
    }
    // A new data row for the object; its cells hold old texts until written.
    int Append(DataTable& table, TNode& object) {
        if (next_ == rows_.size()) return table.AppendRow(&object);
        TableRow& row = table.Rows.emplace_back(std::move(rows_[next_++]));
        row.Object = &object;
        row.Cells.resize(table.Columns.size());
        return table.RowCount() - 1;
    }

  private:
    std::vector<TableRow> rows_;
    std::size_t next_ = 0;
};

// The header rows and columns from the task's TABLE object, without data rows; the old rows go
// to `spare`. False, with the table as Reset leaves it, when the task has no TABLE object.
bool SetUpColumns(TableEnv& env, SpareRows& spare) {
    DataTable& table = env.table;
    spare.Take(std::move(table.Rows));
    table.Reset();
    TNode* table_object = env.task.InterfaceRoot->FindNextNodeOfType("TABLE", wmBranch, nullptr);
    if (!table_object) return false;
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
    table.Rows.resize(DataTable::kHeaderRows);
    return true;
}

// Fills rows the way GetCellText fills each cell, with what depends on the column alone worked
// out once per fill, a row's properties read in one pass over its lines (its parent's inherited
// ones once per parent), and a meter's or mailbox's stored data decoded once per row (tens of
// thousands of rows). Cells are written in place, keeping their storage.
class RowFiller {
  public:
    RowFiller(DataTable& table, DateTime target_time)
        : table_(table), props_({"TYPE", "DEXT", "BINDATA", "BASEONLY", "GROUP", "OV"}) {
        for (int c = 0; c < table.ColumnCount(); ++c) {
            Plan plan;
            plan.column = table.ColumnObject(c);
            if (plan.column) {
                const std::string value = plan.column->GetProp("VALUE", "");
                if (value == "PROPERTY") {
                    plan.kind = Kind::Property;
                    plan.property = props_.Add(plan.column->GetProp("FILTER", ""));
                } else if (value == "NUM") {
                    plan.kind = Kind::Num;
                } else if (value == "BINDATA") {
                    plan.kind = Kind::BinData;
                    plan.query = MakeMeterQuery(*plan.column, target_time);
                    plan.mailbox_selector = ParseMailboxSelector(plan.query.selector);
                } else {
                    plan.kind = Kind::Empty;
                }
            }
            plans_.push_back(std::move(plan));
        }
    }

    // Keeps, from now on, what the recalculation after the fill needs (see RecalcFilledTable):
    // the numbers of the cells whose reading is known as they are written, and each row's facts.
    void KeepFilled(FilledRows& filled, int default_ov) {
        filled.numbers.assign(static_cast<std::size_t>(table_.ColumnCount()) *
                                  static_cast<std::size_t>(table_.RowCount()),
                              std::numeric_limits<double>::quiet_NaN());
        filled.facts.assign(static_cast<std::size_t>(table_.RowCount()), RowFacts{});
        filled_ = &filled;
        default_ov_ = default_ov;
    }

    void Fill(int row) {
        TNode* object = table_.RowObject(row);
        if (!object) return;
        props_.Read(*object);
        FillCells(row, *object, std::nullopt);
    }

    // A row for `node` when it has a cell routine, filled at once while its lines are fresh.
    // `rows` lends the storage of an old row.
    void AddRow(TNode& node, SpareRows& rows) {
        // Rows mostly follow a sibling row: all they need is read in one pass. Of any other
        // object only the TYPE is read first (a mailbox's segments outnumber the rows).
        const bool sibling = row_parent_ && node.Parent() == row_parent_;
        std::string_view type;
        if (sibling) {
            props_.Read(node);
            type = props_.Get(kType, "");
        } else {
            type_.Read(node);
            type = type_.Get(0, "");
        }
        if (!binder_.Bind(node, type)) return;
        if (!sibling) props_.Read(node);
        row_parent_ = node.Parent();
        FillCells(rows.Append(table_, node), node, true);
    }

  private:
    enum class Kind { NoColumn, Property, Num, BinData, Empty };
    // The names every row reads first; PROPERTY columns add theirs.
    enum : std::size_t { kType, kDext, kBinData, kBaseOnly, kGroup, kOv };
    struct Plan {
        Kind kind = Kind::NoColumn;
        TNode* column = nullptr;
        std::size_t property = 0;  // the FILTER name of a PROPERTY column, among props_
        MeterQuery query;
        std::optional<MailboxSelector> mailbox_selector;  // the query's, for mailbox rows
    };

    // Writes every cell of the row from the object's properties just read; `has_handler` when
    // already known.
    void FillCells(int row, TNode& object, std::optional<bool> has_handler) {
        double ignored = 0;
        double* number = nullptr;
        if (filled_) {
            const auto r = static_cast<std::size_t>(row);
            const auto columns = static_cast<std::size_t>(table_.ColumnCount());
            if (filled_->facts.size() <= r) {
                filled_->facts.resize(r + 1);
                filled_->numbers.resize((r + 1) * columns,
                                        std::numeric_limits<double>::quiet_NaN());
            }
            number = filled_->numbers.data() + r * columns;
            filled_->facts[r] = MakeRowFacts(props_.Get(kType, ""), props_.Get(kGroup, ""),
                                             props_.Get(kOv, ""), default_ov_);
        }
        bool meter_read = false;
        bool mailbox_read = false;
        for (int c = 0; c < table_.ColumnCount(); ++c) {
            Plan& plan = plans_[static_cast<std::size_t>(c)];
            std::string& cell = table_.Cell(c, row);
            double& known = number ? number[c] : ignored;
            switch (plan.kind) {
                case Kind::NoColumn:
                    cell.clear();
                    break;
                case Kind::Property:
                    PropertyText(cell, object, plan.property);
                    break;
                case Kind::Num:
                    cell = IntToStr(object.Ordinal);
                    known = object.Ordinal;
                    break;
                case Kind::Empty:
                    cell.clear();
                    known = 0;
                    break;
                case Kind::BinData:
                    if (!has_handler) has_handler = binder_.Bind(object, props_.Get(kType, ""));
                    if (!*has_handler) {
                        cell.clear();
                    } else if (object.CellHandler == PlcIMeterCellRoutine) {
                        if (!meter_read) {
                            const MeterCellDecoder::Stored stored{
                                props_.Get(kDext, "") == "YES", props_.Get(kBinData, ""),
                                props_.Get(kBaseOnly, "") == "YES"};
                            if (meter_)
                                meter_->Reset(object, stored);
                            else
                                meter_.emplace(object, stored);
                            meter_read = true;
                        }
                        meter_->CellInto(cell, plan.query, &known);
                    } else if (object.CellHandler == MailboxCell) {
                        if (!mailbox_read) {
                            mailbox_.Read(object);
                            mailbox_read = true;
                        }
                        mailbox_.CellInto(cell, plan.query, plan.mailbox_selector);
                    } else {
                        cell = object.RenderCell(*plan.column);
                    }
                    break;
            }
        }
    }

    void PropertyText(std::string& cell, const TNode& object, std::size_t property) const {
        std::string_view text = props_.Get(property, "----");
        if (text == "----") {
            const int i = FindPropLine(object.Info, props_.Name(property));
            if (i >= 0) text = PropValue(object.Info[static_cast<std::size_t>(i)]);
        }
        cell.assign(text);
    }

    DataTable& table_;
    SiblingProps type_{{"TYPE"}};
    SiblingProps props_;
    const TNode* row_parent_ = nullptr;  // the parent of the last row added
    std::vector<Plan> plans_;
    CellRoutineBinder binder_;
    // Serve every meter and mailbox row in turn, keeping their storage.
    std::optional<MeterCellDecoder> meter_;
    MailboxCellDecoder mailbox_;
    FilledRows* filled_ = nullptr;
    int default_ov_ = 0;
};

}  // namespace

std::vector<TNode*> CollectCellNodes(TNode& root) {
    std::vector<TNode*> found;
    SiblingProps type({"TYPE"});
    CellRoutineBinder binder;
    for (TNode* n : NodesBelow(root)) {
        type.Read(*n);
        if (binder.Bind(*n, type.Get(0, ""))) found.push_back(n);
    }
    return found;
}

void BuildTable(TableEnv& env) {
    const TNode* options = env.task.OptionsNode;
    const int shift_hours = options ? options->GetPropInt("TARGET_TIMESHIFT", 0) : 0;
    env.task.TargetTime = env.clock.Now() + DateTime(shift_hours / 24.0);
    // The progress window goes when the table is built, also when building fails.
    const ProgressScope shown(env.ui);
    DataTable& table = env.table;
    SpareRows spare;
    const bool has_table = SetUpColumns(env, spare);
    FilledRows filled;
    {
        RowProgress progress(env.ui, "Построение таблицы");
        const TargetTimeScope scope(env.task.TargetTime);
        RowFiller filler(table, env.task.TargetTime);
        filler.KeepFilled(filled, DefaultOv(env));
        if (has_table) {
            const std::vector<TNode*> nodes = NodesBelow(*env.task.ObjectsRoot);
            const std::size_t most = DataTable::kHeaderRows + nodes.size();
            table.Rows.reserve(most);
            filled.facts.reserve(most);
            filled.numbers.reserve(most * table.Columns.size());
            try {
                for (std::size_t i = 0; i < nodes.size(); ++i) {
                    filler.AddRow(*nodes[i], spare);
                    progress.Step(static_cast<long long>(i), static_cast<long long>(nodes.size()));
                }
            } catch (...) {
                // No text of an old row stays behind a row that failed half way.
                if (table.RowCount() > DataTable::kHeaderRows) {
                    for (std::string& cell : table.Rows.back().Cells)
                        cell.clear();
                }
                throw;
            }
        }
    }
    // Nothing changes a cell or an object between the fill and this.
    RecalcFilledTable(env, std::move(filled));
    if (options && options->GetPropBool("SHOW_NOT_FOUND", false)) AddNotFoundMailboxes(env);
    if (table.SortPrimary >= 0 && table.SortSecondary >= 0 && env.SortTable) env.SortTable(table);
}

void BuildTableColumns(TableEnv& env) {
    SpareRows spare;
    if (!SetUpColumns(env, spare)) return;
    const std::vector<TNode*> objects = CollectCellNodes(*env.task.ObjectsRoot);
    env.table.Rows.reserve(DataTable::kHeaderRows + objects.size());
    for (TNode* object : objects) {
        for (std::string& cell : env.table.Rows[spare.Append(env.table, *object)].Cells)
            cell.clear();
    }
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
    RowFiller filler(table, env.task.TargetTime);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        progress.Step(static_cast<long long>(i), static_cast<long long>(entries.size()));
        if (entries[i].taken) continue;
        TNode* mailbox = TNode::Create(*env.task.NotFoundHolder);
        mailbox->SetPropsText(ReplaceAll(
            "TYPE=MAILBOX; ADDR=" + entries[i].name + "; STATUS=NotFound; " + entries[i].value, ";",
            "\n"));
        filler.Fill(table.AppendRow(mailbox));
    }
}

}  // namespace zentyl
