#include "core/table/recalc.h"

#include <unordered_map>

#include "core/table/cell_number.h"

namespace zentyl {
namespace {

double CellValueAfterTab(const std::string& text) {
    const std::size_t tab = text.find('\t');
    const std::string_view value =
        tab == std::string::npos ? std::string_view(text) : std::string_view(text).substr(tab + 1);
    return ParseCellNumber(value).value_or(0.0);
}

std::string EvaluateRow(TableEnv& env, int row, int ov, int precision) {
    DataTable& table = env.table;
    TCalculator& calc = env.calculator;
    calc.ClearVariables();
    for (int c = 0; c < table.ColumnCount(); ++c) {
        const std::string letter = DataTable::ColumnLetter(c);
        if (!letter.empty()) calc.SetVariable(letter, CellValueAfterTab(table.Cell(c, row)));
    }
    try {
        double v = calc.Result();
        if (ov != 0 && v < 0) v += ov;
        return FormatPrecision(v, precision);
    } catch (const ECalculate&) {
        return "----";
    }
}

void CalcColumn(TableEnv& env, int p, TNode& column) {
    DataTable& table = env.table;
    env.calculator.Expression = column.GetProp("FILTER", "");
    const int precision = column.GetPropInt("PREC", 2);
    const TNode* options = env.task.OptionsNode;
    const int default_ov = options ? options->GetPropInt("OV", 0) : 0;
    RowProgress progress(env.ui,
                         "Производим вычисления в столбце '" + DataTable::ColumnLetter(p) + "'");
    for (int r = DataTable::kHeaderRows; r < table.RowCount(); ++r) {
        progress.Step(r, table.RowCount());
        TNode* object = table.RowObject(r);
        if (!object) continue;
        if (object->IsType("BALANCE")) {
            table.Cell(p, r) = GetCellText(*object, column);
            continue;
        }
        table.Cell(p, r) = EvaluateRow(env, r, object->GetPropInt("OV", default_ov), precision);
    }
}

// The column a BALANCE column sums: its FILTER letter; -1 (nothing) when that names no column.
int SourceColumn(const TNode& column, int column_count) {
    const std::string filter = column.GetProp("FILTER", "A");
    if (filter.empty()) return -1;
    const int index = static_cast<unsigned char>(filter[0]) - 65;
    return index >= 0 && index < column_count && index < 26 ? index : -1;
}

void BalanceColumn(TableEnv& env, int c, TNode& column) {
    DataTable& table = env.table;
    const int source = SourceColumn(column, table.ColumnCount());
    const int precision = column.GetPropInt("PREC", 2);
    const std::string percent = column.GetProp("PERCENT", "");
    RowProgress progress(
        env.ui, "Производим поиск балансовых групп в столбце '" + DataTable::ColumnLetter(c) + "'");
    // One pass over the rows sums every group at once (a pass per group would cost rows x
    // groups on large networks).
    struct Sums {
        double pos = 0, neg = 0;
    };
    std::unordered_map<std::string, Sums> groups;
    std::vector<std::pair<int, std::string>> balance_rows;
    for (int r = DataTable::kHeaderRows; r < table.RowCount(); ++r) {
        progress.Step(r, table.RowCount());
        const TNode* object = table.RowObject(r);
        if (!object) continue;
        if (object->IsType("BALANCE")) {
            balance_rows.emplace_back(r, object->GetProp("GROUP", ""));
        } else if (object->IsType("PLC_I_METER") && source >= 0) {
            const double v = ParseCellNumber(table.Cell(source, r)).value_or(0.0);
            Sums& s = groups[object->GetProp("GROUP", "")];
            if (v >= 0)
                s.pos += v;
            else
                s.neg -= v;
        }
    }
    for (const auto& [row, group] : balance_rows) {
        const auto it = groups.find(group);
        const Sums s = it == groups.end() ? Sums{} : it->second;
        double balance = s.pos - s.neg;
        if (percent == "POS" || percent == "NEG") {
            const double divisor = percent == "POS" ? s.pos : s.neg;
            balance = divisor == 0 ? 99.99 : balance * 100 / divisor;
        }
        std::string text = FormatPrecision(balance, precision);
        if (percent == "POS" || percent == "NEG") text += " %";
        table.Cell(c, row) = std::move(text);
    }
}

}  // namespace

void CalcColumns(TableEnv& env) {
    for (int p = 0; p < env.table.ColumnCount(); ++p) {
        TNode* column = env.table.ColumnObject(p);
        if (column && column->GetProp("VALUE", "") == "CALC") CalcColumn(env, p, *column);
    }
}

void CalcBalanceGroups(TableEnv& env) {
    for (int c = 0; c < env.table.ColumnCount(); ++c) {
        TNode* column = env.table.ColumnObject(c);
        if (column && column->GetProp("VALUE", "") == "BALANCE") BalanceColumn(env, c, *column);
    }
}

void RecalcTable(TableEnv& env) {
    CalcColumns(env);
    CalcBalanceGroups(env);
}

}  // namespace zentyl
