#pragma once
#include <QAbstractTableModel>

#include "core/table/data_table.h"

namespace zentyl {

// Shows a TableGrid without copying it: one model row per data row, the two header rows are
// the horizontal header (title, sub-title), and the cells are read on demand.
class TableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Roles { SubTitleRole = Qt::UserRole + 1, AlignRole, SortMarkRole };

    explicit TableModel(DataTable& grid, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    DataTable& Grid() { return grid_; }
    // The grid was replaced or reordered as a whole.
    void Reset();
    // Only the texts of these data rows changed (model rows).
    void RowsChanged(int first, int last);
    void HeaderChanged();

  private:
    DataTable& grid_;
};

}  // namespace zentyl
