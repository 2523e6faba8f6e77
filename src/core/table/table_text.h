#pragma once
#include <string>

#include "core/table/data_table.h"

namespace zentyl {

// The table as tab-separated text (UTF-8): every row in display order, the header rows
// included, cells as they stand (a stamp-and-value cell gives two fields), CR LF after each row.
std::string TableText(const DataTable& table);

// The table for reading on a terminal: each column split at its cells' first tab into a stamp
// half and a right-aligned value half (two blanks apart), each padded to its widest entry (in
// characters, not bytes), columns two blanks apart, LF line ends. A cell without a tab ("****"
// of a mailbox that did not answer) stays in the stamp half and pushes no column aside.
std::string AlignedTableText(const DataTable& table);

}  // namespace zentyl
