#include "core/table/recalc.h"

#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/model/text.h"
#include "core/table/calc_program.h"
#include "core/table/calc_tokenizer.h"
#include "core/table/cell_number.h"
#include "core/table/sibling_prop.h"

namespace zentyl {

RowFacts MakeRowFacts(std::string_view type, std::string_view group, std::string_view ov,
                      int default_ov) {
    RowFacts f;
    if (type == "BALANCE") {
        f.kind = RowFacts::Kind::Balance;
        f.group = group;
        return f;
    }
    f.kind = type == "PLC_I_METER" ? RowFacts::Kind::Meter : RowFacts::Kind::Other;
    f.ov = ov.empty() ? default_ov : ParseInt32(ov).value_or(default_ov);
    if (f.kind == RowFacts::Kind::Meter) f.group = group;
    return f;
}

int DefaultOv(const TableEnv& env) {
    const TNode* options = env.task.OptionsNode;
    return options ? options->GetPropInt("OV", 0) : 0;
}

namespace {

double CellValueAfterTab(std::string_view text) {
    // Cells are short: a plain loop beats a library search here.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\t') {
            text.remove_prefix(i + 1);
            break;
        }
    }
    return ParseCellNumber(text).value_or(0.0);
}

std::vector<RowFacts> ReadRowFacts(const TableEnv& env) {
    const int default_ov = DefaultOv(env);
    std::vector<RowFacts> facts(static_cast<std::size_t>(env.table.RowCount()));
    SiblingProps props({"TYPE", "GROUP", "OV"});
    enum { kType, kGroup, kOv };
    for (int r = DataTable::kHeaderRows; r < env.table.RowCount(); ++r) {
        const TNode* object = env.table.RowObject(r);
        if (!object) continue;
        props.Read(*object);
        facts[static_cast<std::size_t>(r)] = MakeRowFacts(
            props.Get(kType, ""), props.Get(kGroup, ""), props.Get(kOv, ""), default_ov);
    }
    return facts;
}

std::vector<std::string> ColumnLetters(int count) {
    std::vector<std::string> letters;
    for (int c = 0; c < count; ++c)
        letters.push_back(DataTable::ColumnLetter(c));
    return letters;
}

bool IsCalcColumn(const DataTable& table, int c) {
    const TNode* column = table.ColumnObject(c);
    return column && column->GetProp("VALUE", "") == "CALC";
}

// Which columns the CALC expressions name (any name token equal to a column letter): for each
// column, the first CALC column that names it, or -1.
std::vector<int> FirstReaders(const DataTable& table, const std::vector<std::string>& letters) {
    std::vector<int> first(letters.size(), -1);
    for (int p = 0; p < table.ColumnCount(); ++p) {
        if (!IsCalcColumn(table, p)) continue;
        const std::string expression = table.ColumnObject(p)->GetProp("FILTER", "");
        CalcTokenizer tokens(expression);
        try {
            for (tokens.Next(); tokens.Token != CalcToken::End; tokens.Next()) {
                if (tokens.Token != CalcToken::Name) continue;
                for (std::size_t c = 0; c < letters.size(); ++c) {
                    if (letters[c] == tokens.NameText && first[c] < 0) first[c] = p;
                }
            }
        } catch (const ECalculate&) {
            // A number too large to read: the expression fails anyway.
        }
    }
    return first;
}

// The cells as CALC expressions see them (the value after the first tab, 0 when not a number),
// converted once per recalculation and kept up to date as CALC columns fill. Only the columns
// some expression names are converted: the others cannot change a result. A CALC column's text
// before it is computed again is read only when an expression at or left of it names it (those
// to its right see its new values).
class CellValues {
  public:
    // `filled`: the numbers known from the fill (NaN where not known), or null; they are taken
    // over. A value is read only after it is set here or by Update and SetFormatted.
    CellValues(const DataTable& table, const std::vector<std::string>& letters,
               std::vector<double>* filled)
        : columns_(static_cast<std::size_t>(table.ColumnCount())), named_(columns_, false) {
        const std::vector<int> first = FirstReaders(table, letters);
        std::vector<int> read_before;
        for (int c = 0; c < table.ColumnCount(); ++c) {
            const int p = first[static_cast<std::size_t>(c)];
            named_[static_cast<std::size_t>(c)] = p >= 0;
            if (p >= 0 && (p <= c || !IsCalcColumn(table, c))) read_before.push_back(c);
        }
        const std::size_t size = columns_ * static_cast<std::size_t>(table.RowCount());
        if (filled && filled->size() == size) {
            values_ = std::move(*filled);
        } else {
            values_.assign(size, std::numeric_limits<double>::quiet_NaN());
        }
        for (int r = DataTable::kHeaderRows; r < table.RowCount(); ++r) {
            for (const int c : read_before) {
                double& value = At(c, r);
                if (std::isnan(value)) value = CellValueAfterTab(table.Cell(c, r));
            }
        }
    }
    void Update(const DataTable& table, int c, int r) {
        if (named_[static_cast<std::size_t>(c)]) At(c, r) = CellValueAfterTab(table.Cell(c, r));
    }
    // Formats a result into the cell, keeping the number it reads as when it is named.
    void SetFormatted(std::string& cell, int c, int r, double v, int precision) {
        if (named_[static_cast<std::size_t>(c)])
            At(c, r) = FormatPrecisionReadBack(cell, v, precision);
        else
            FormatPrecisionInto(cell, v, precision);
    }
    double& At(int c, int r) { return values_[Index(c, r)]; }
    // The row's values by column, as a compiled expression reads them.
    const double* Row(int r) const { return values_.data() + Index(0, r); }

  private:
    std::size_t Index(int c, int r) const {
        return static_cast<std::size_t>(r) * columns_ + static_cast<std::size_t>(c);
    }
    std::size_t columns_;
    std::vector<bool> named_;
    std::vector<double> values_;
};

void CalcColumn(TableEnv& env, const std::vector<RowFacts>& facts, CellValues& values,
                const std::vector<std::string>& letters, int p, TNode& column) {
    DataTable& table = env.table;
    env.calculator.Expression = column.GetProp("FILTER", "");
    // Compiled once for the column, run on every row with the row's cells as the variables.
    CalcProgram program(CalcTokenList(env.calculator.Expression), letters);
    const int precision = column.GetPropInt("PREC", 2);
    RowProgress progress(
        env.ui, "Производим вычисления в столбце '" + letters[static_cast<std::size_t>(p)] + "'");
    for (int r = DataTable::kHeaderRows; r < table.RowCount(); ++r) {
        progress.Step(r, table.RowCount());
        const RowFacts& f = facts[static_cast<std::size_t>(r)];
        if (f.kind == RowFacts::Kind::NoObject) continue;
        std::string& cell = table.Cell(p, r);
        if (f.kind == RowFacts::Kind::Balance) {
            cell = GetCellText(*table.RowObject(r), column);
            values.Update(table, p, r);
            continue;
        }
        try {
            double v = program.Run(values.Row(r));
            if (f.ov != 0 && v < 0) v += f.ov;
            values.SetFormatted(cell, p, r, v, precision);
            continue;
        } catch (const ECalculate&) {
            cell = "----";
        }
        values.Update(table, p, r);
    }
}

// The column a BALANCE column sums: its FILTER letter; -1 (nothing) when that names no column.
int SourceColumn(const TNode& column, int column_count) {
    const std::string filter = column.GetProp("FILTER", "A");
    if (filter.empty()) return -1;
    const int index = static_cast<unsigned char>(filter[0]) - 65;
    return index >= 0 && index < column_count && index < 26 ? index : -1;
}

// The positive and negative sums of a group's meters.
struct Sums {
    double pos = 0, neg = 0;
};
using GroupSums = std::unordered_map<std::string, Sums>;

// `summed`: the group sums of every source column summed so far in this pass. A balance column
// writes only balance rows and sums only meter rows, so a source's sums stay what they were.
void BalanceColumn(TableEnv& env, const std::vector<RowFacts>& facts, int c, TNode& column,
                   std::unordered_map<int, GroupSums>& summed) {
    DataTable& table = env.table;
    const int source = SourceColumn(column, table.ColumnCount());
    const int precision = column.GetPropInt("PREC", 2);
    const std::string percent = column.GetProp("PERCENT", "");
    RowProgress progress(
        env.ui, "Производим поиск балансовых групп в столбце '" + DataTable::ColumnLetter(c) + "'");
    // One pass over the rows sums every group at once (a pass per group would cost rows x
    // groups on large networks).
    const bool sum = source >= 0 && !summed.count(source);
    GroupSums& groups = summed[source];
    std::vector<int> balance_rows;
    Sums* last = nullptr;  // the meters of a group mostly follow each other
    const std::string* last_group = nullptr;
    for (int r = DataTable::kHeaderRows; r < table.RowCount(); ++r) {
        progress.Step(r, table.RowCount());
        const RowFacts& f = facts[static_cast<std::size_t>(r)];
        if (f.kind == RowFacts::Kind::Balance) {
            balance_rows.push_back(r);
        } else if (f.kind == RowFacts::Kind::Meter && sum) {
            const double v = ParseCellNumber(table.Cell(source, r)).value_or(0.0);
            if (!last_group || *last_group != f.group) {
                last = &groups[f.group];
                last_group = &f.group;
            }
            if (v >= 0)
                last->pos += v;
            else
                last->neg -= v;
        }
    }
    for (const int row : balance_rows) {
        const auto it = groups.find(facts[static_cast<std::size_t>(row)].group);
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

void CalcColumns(TableEnv& env, const std::vector<RowFacts>& facts, std::vector<double>* filled) {
    const std::vector<std::string> letters = ColumnLetters(env.table.ColumnCount());
    std::optional<CellValues> values;
    for (int p = 0; p < env.table.ColumnCount(); ++p) {
        if (!IsCalcColumn(env.table, p)) continue;
        if (!values) values.emplace(env.table, letters, filled);
        CalcColumn(env, facts, *values, letters, p, *env.table.ColumnObject(p));
    }
}

void CalcBalanceGroups(TableEnv& env, const std::vector<RowFacts>& facts) {
    std::unordered_map<int, GroupSums> summed;
    for (int c = 0; c < env.table.ColumnCount(); ++c) {
        TNode* column = env.table.ColumnObject(c);
        if (column && column->GetProp("VALUE", "") == "BALANCE")
            BalanceColumn(env, facts, c, *column, summed);
    }
}

}  // namespace

void CalcColumns(TableEnv& env) {
    CalcColumns(env, ReadRowFacts(env), nullptr);
}

void CalcBalanceGroups(TableEnv& env) {
    CalcBalanceGroups(env, ReadRowFacts(env));
}

namespace {

void Recalc(TableEnv& env, const std::vector<RowFacts>& facts, std::vector<double>* filled) {
    const ProgressScope shown(env.ui);
    CalcColumns(env, facts, filled);
    CalcBalanceGroups(env, facts);
}

}  // namespace

void RecalcTable(TableEnv& env) {
    Recalc(env, ReadRowFacts(env), nullptr);
}

void RecalcFilledTable(TableEnv& env, FilledRows&& filled) {
    if (filled.facts.size() != static_cast<std::size_t>(env.table.RowCount())) {
        RecalcTable(env);
        return;
    }
    Recalc(env, filled.facts, &filled.numbers);
}

}  // namespace zentyl
