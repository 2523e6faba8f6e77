/*
 * Ties a table and calculator owned by the caller to the application's loads; both must outlive
 * the installed hook.
 */
#include "core/run/table_app.h"

#include "core/table/table_builder.h"

namespace zentyl {

void AttachTable(AppContext& app, DataTable& table, TCalculator& calculator) {
    app.BuildTable = [&table, &calculator](AppContext& a) {
        table.SortPrimary = -1;
        table.SortSecondary = -1;
        TableEnv env{table, a.task, a.ui, a.clock, calculator, {}};
        BuildTable(env);
    };
}

}  // namespace zentyl
