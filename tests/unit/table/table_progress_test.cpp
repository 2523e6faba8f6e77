#include <gtest/gtest.h>

#include <stdexcept>

#include "core/table/recalc.h"
#include "tests/unit/table/table_fixture.h"

namespace zentyl {
namespace {

// Counts how often the progress display was put away.
class ProgressUi : public testing::RecordingUi {
  public:
    void HideProgress() override { ++hidden; }
    int hidden = 0;
};

constexpr const char* kTask =
    "OBJECTS\n"
    "\tTYPE=PLC_I_CONCENTRATOR; ADDR=1; CHILD.TYPE=PLC_I_METER\n"
    "\t\tADDR=2\n\t\tADDR=1\n"
    "INTERFACE\n"
    "\tTYPE=TABLE\n"
    "\t\tTYPE=COLUMN; TITLE=A; VALUE=PROPERTY; FILTER=ADDR\n"
    "\t\tTYPE=COLUMN; TITLE=B; VALUE=CALC; FILTER=A*2\n";

TEST(TableProgress, BuildingPutsTheProgressAwayOnceHoweverItEnds) {
    testing::TableFixture f(kTask);
    ProgressUi ui;
    TableEnv env{f.table, f.task, ui, f.clock, f.calculator, {}};
    BuildTable(env);
    EXPECT_FALSE(ui.progress_texts.empty());
    EXPECT_EQ(ui.hidden, 1);  // once at the end, not after each pass

    // The re-sort after the rebuild fails: the progress goes all the same.
    f.table.SortPrimary = 0;
    f.table.SortSecondary = 0;
    env.SortTable = [](DataTable&) { throw std::runtime_error("sort failed"); };
    EXPECT_THROW(BuildTable(env), std::runtime_error);
    EXPECT_EQ(ui.hidden, 2);

    RecalcTable(env);  // on its own (after deleting rows) it puts the progress away too
    EXPECT_EQ(ui.hidden, 3);
}

}  // namespace
}  // namespace zentyl
