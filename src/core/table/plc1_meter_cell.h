#pragma once
#include <string>

#include "core/model/node.h"
#include "core/platform/date_time.h"

namespace zentyl {

// The cell of a PLC_I_METER row for a column (its FILTER selector and M/Y month), with the target
// time giving the current month. FILTER=ASQ_DATA gives the meter's ASQ data string.
std::string PlcIMeterCell(const TNode& meter, const TNode& column, DateTime target_time);
// The same as a registered cell routine, with the target time of the table being built.
std::string PlcIMeterCellRoutine(TNode& meter, TNode& column);

// The meter's ASQ data string: from its reading lines (DEXT=YES) or its BINDATA answer.
std::string MeterAsqData(const TNode& meter);

}  // namespace zentyl
