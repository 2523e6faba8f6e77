#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/table/table_env.h"

namespace zentyl {

// CALC columns, then BALANCE columns.
void RecalcTable(TableEnv& env);

// What the computations need of a row object, read once per recalculation (or by the fill just
// before it) rather than once per column: property lookups dominate on tens of thousands of rows.
struct RowFacts {
    enum class Kind { NoObject, Balance, Meter, Other } kind = Kind::NoObject;
    int ov = 0;
    std::string group;
};
// The facts of a row object from its TYPE, GROUP and OV as GetProp reads them; `default_ov` is
// the OPTIONS object's OV.
RowFacts MakeRowFacts(std::string_view type, std::string_view group, std::string_view ov,
                      int default_ov);
int DefaultOv(const TableEnv& env);

// What the fill of a table knew as it wrote the rows.
struct FilledRows {
    // The numbers of cells as CALC expressions read them, where known without reading the text
    // back: row after row, ColumnCount() per row, NaN where not known.
    std::vector<double> numbers;
    std::vector<RowFacts> facts;  // by row
};
// RecalcTable right after the rows were filled, taking what the fill knew instead of reading it
// again; it must come from that very fill, with no cell or object changed since. The numbers
// become the recalculation's own.
void RecalcFilledTable(TableEnv& env, FilledRows&& filled);
// Every VALUE=CALC column: its FILTER expression over the row's columns (variables A, B, ...).
void CalcColumns(TableEnv& env);
// Every VALUE=BALANCE column: on each BALANCE row the balance of the meters of its GROUP,
// summed from the column FILTER names.
void CalcBalanceGroups(TableEnv& env);

}  // namespace zentyl
