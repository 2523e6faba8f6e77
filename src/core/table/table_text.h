#pragma once
#include <string>

#include "core/table/data_table.h"

namespace zentyl {

// The table as tab-separated text (UTF-8): every row in display order, the header rows
// included, cells as they stand (a stamp-and-value cell gives two fields), CR LF after each row.
std::string TableText(const DataTable& table);

}  // namespace zentyl
