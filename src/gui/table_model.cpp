/*
 * Serves the grid to Qt views straight from the table it refers to, so the table must outlive the
 * model. Model rows start at the first data row, two below the grid's numbering, and the header
 * rows go out through headerData. Since no copy is kept, whoever changes the table must call
 * Reset, RowsChanged or HeaderChanged afterwards.
 */
#include "gui/table_model.h"

#include "gui/text_views.h"

namespace zentyl {

TableModel::TableModel(DataTable& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid) {}

int TableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : std::max(0, grid_.RowCount() - DataTable::kHeaderRows);
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.ColumnCount();
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
        case Qt::DisplayRole:
            // Model row 0 is grid row 2.
            return ToQ(grid_.Cell(index.column(), index.row() + 2));
        case AlignRole:
            return QChar::fromLatin1(grid_.Columns[static_cast<std::size_t>(index.column())].Align);
        default:
            return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    }
    if (section < 0 || section >= grid_.ColumnCount() || grid_.RowCount() < 2) return {};
    switch (role) {
        case Qt::DisplayRole:
            return ToQ(grid_.Cell(section, 0));
        case SubTitleRole:
            return ToQ(grid_.Cell(section, 1));
        case AlignRole:
            return QChar::fromLatin1(grid_.Columns[static_cast<std::size_t>(section)].Align);
        case SortMarkRole:
            return grid_.Columns[static_cast<std::size_t>(section)].SortMark;
        default:
            return {};
    }
}

void TableModel::Reset() {
    // The table has already changed by now; the pair makes attached views drop their old indexes
    // and selection and read again.
    beginResetModel();
    endResetModel();
}

void TableModel::RowsChanged(int first, int last) {
    if (first > last) return;
    emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

void TableModel::HeaderChanged() {
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

}  // namespace zentyl
