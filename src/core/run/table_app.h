#pragma once
#include "core/run/app_context.h"
#include "core/table/calculator.h"
#include "core/table/data_table.h"

namespace zentyl {

// Makes every task load rebuild the table (AppContext::BuildTable). A load starts without sort
// keys. The cell routines come from the engine's start-up (SetUpEngine).
void AttachTable(AppContext& app, DataTable& table, TCalculator& calculator);

}  // namespace zentyl
