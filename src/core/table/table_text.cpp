#include "core/table/table_text.h"

namespace zentyl {

std::string TableText(const DataTable& table) {
    std::string text;
    for (const TableRow& row : table.Rows) {
        for (std::size_t c = 0; c < row.Cells.size(); ++c) {
            if (c > 0) text += '\t';
            text += row.Cells[c];
        }
        text += "\r\n";
    }
    return text;
}

}  // namespace zentyl
