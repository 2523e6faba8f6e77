#pragma once
#include <functional>

#include "core/model/task.h"
#include "core/platform/clock.h"
#include "core/platform/ui.h"
#include "core/table/calculator.h"
#include "core/table/data_table.h"

namespace zentyl {

// What building and computing the table works with: the table, the loaded task, the progress
// display, the clock for the target time and the program's evaluator.
struct TableEnv {
    DataTable& table;
    Task& task;
    Ui& ui;
    Clock& clock;
    TCalculator& calculator;
    // The view's sort (ascending on both keys after a rebuild); called by BuildTable when both
    // sort keys are set. Empty while there is no view.
    std::function<void(DataTable&)> SortTable;
};

// Progress of one pass over the rows; tells the Ui only when the position changes.
class RowProgress {
  public:
    RowProgress(Ui& ui, const std::string& text) : ui_(ui) {
        ui_.SetProgressText(text);
        ui_.SetProgressPosition(0);
    }
    void Step(long long done, long long total) {
        const int p = total > 0 ? static_cast<int>(Ui::kProgressMax * done / total) : 0;
        if (p != last_) ui_.SetProgressPosition(last_ = p);
    }

  private:
    Ui& ui_;
    int last_ = 0;
};

}  // namespace zentyl
