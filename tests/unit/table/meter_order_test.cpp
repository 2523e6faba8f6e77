/*
 * Checks that the meters under each concentrator take the order in which the table shows them,
 * with the concentrator's other children in front. Each case builds a table from one fixed task,
 * rearranges its data rows by hand in place of a sort, runs the reordering and then reads the
 * object tree, not the table. The rows must be rearranged between the build and the reordering, as
 * a build fills them anew.
 */
#include "core/table/meter_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/unit/table/table_fixture.h"

namespace zentyl {
namespace {

using testing::TableFixture;

// The two COMMAND children stand among the meters of the first concentrator, so its expected lists
// show them moving; the second has meters alone. The ADDR lines get their type from CHILD.TYPE.
// The one column shows ADDR, which is what ShowRows compares.
constexpr const char* kTwoConcentrators =
    "OBJECTS\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=1; CHILD.TYPE=PLC_I_METER\n"
    "\t\tADDR=101\n"
    "\t\tTYPE=COMMAND; NAME=first\n"
    "\t\tADDR=102\n"
    "\t\tADDR=104\n"
    "\t\tTYPE=COMMAND; NAME=second\n"
    "\t\tADDR=113\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2; CHILD.TYPE=PLC_I_METER\n"
    "\t\tADDR=201\n"
    "\t\tADDR=202\n"
    "INTERFACE\n"
    "\tTYPE=TABLE\n"
    "\t\tTYPE=COLUMN; TITLE=A; VALUE=PROPERTY; FILTER=ADDR\n";

// The data rows put into the given order of addresses (as a sort would); rows of addresses
// not named are dropped.
void ShowRows(DataTable& table, const std::vector<std::string>& addresses) {
    // The matching rows are copied out first, because the resize below drops the originals.
    std::vector<TableRow> rows;
    for (const std::string& address : addresses) {
        for (int r = DataTable::kHeaderRows; r < table.RowCount(); ++r) {
            if (table.Cell(0, r) == address)
                rows.push_back(table.Rows[static_cast<std::size_t>(r)]);
        }
    }
    table.Rows.resize(DataTable::kHeaderRows);
    table.Rows.insert(table.Rows.end(), rows.begin(), rows.end());
}

// The children of a concentrator as written: ADDR, or NAME for the other objects.
std::string Children(const TNode& concentrator) {
    std::string out;
    for (int i = 0; i < concentrator.ChildCount(); ++i) {
        const TNode* child = concentrator.Child(i);
        if (!out.empty()) out += ' ';
        out += child->IsType("PLC_I_METER") ? child->GetProp("ADDR", "?")
                                            : child->GetProp("NAME", "?");
    }
    return out;
}

struct OrderCase {
    const char* name;
    std::vector<std::string> shown;
    const char* first;   // the first concentrator's children afterwards
    const char* second;  // the second's
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class ReorderMeters : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ReorderMeters, MetersFollowTheTableBehindTheOtherChildren) {
    const OrderCase& c = GetParam();
    TableFixture f(kTwoConcentrators);
    f.Build();
    ShowRows(f.table, c.shown);
    ReorderMetersToTable(f.table);
    EXPECT_EQ(Children(*f.task.ObjectsRoot->Child(0)), c.first);
    EXPECT_EQ(Children(*f.task.ObjectsRoot->Child(1)), c.second);
}

// In the interleaved case 202 104 201 113 102 101 splits into 104 113 102 101 for the first
// concentrator and 202 201 for the second, so what counts is the order within one concentrator. In
// the last case 113 and 101 have rows and lead, 102 and 104 follow in tree order, and the second
// concentrator, with no rows at all, stays as it was.
INSTANTIATE_TEST_SUITE_P(Cases, ReorderMeters,
                         ::testing::Values(OrderCase{"FileOrderMovesOnlyTheOtherChildrenToTheFront",
                                                     {"101", "102", "104", "113", "201", "202"},
                                                     "first second 101 102 104 113",
                                                     "201 202"},
                                           OrderCase{"SortedTableGivesItsOrder",
                                                     {"104", "113", "102", "101", "202", "201"},
                                                     "first second 104 113 102 101",
                                                     "202 201"},
                                           OrderCase{"ConcentratorsInterleavedBySorting",
                                                     {"202", "104", "201", "113", "102", "101"},
                                                     "first second 104 113 102 101",
                                                     "202 201"},
                                           OrderCase{"MetersWithoutARowFollowInTheirOrder",
                                                     {"113", "101"},
                                                     "first second 113 101 102 104",
                                                     "201 202"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentyl
