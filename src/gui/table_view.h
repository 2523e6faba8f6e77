#pragma once
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

#include "gui/table_model.h"
#include "gui/table_sort.h"

class QMenu;

namespace zentyl {

class Ui;

class TableView;

// The two fixed header rows: the title above, the sub-title (with the sort arrows) below.
class TwoRowHeader : public QHeaderView {
    Q_OBJECT
  public:
    explicit TwoRowHeader(TableView& table);
    QSize sizeHint() const override;

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int section) const override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* e) override;

  private:
    TableView& table_;
};

// The fixed first column: shows the row's position in display order.
class NumberHeader : public QHeaderView {
    Q_OBJECT
  public:
    explicit NumberHeader(TableView& table);

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int section) const override;

  private:
    TableView& table_;
};

class CellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// The data table: whole-row range selection, header clicks sort (Ctrl: secondary key, Alt: by
// the value part, Shift: copy the column), changed column widths go back to the COLUMN objects.
// The header's context menu offers the same commands, since a desktop may keep Alt+click for
// itself. Sorting shows its progress through `ui`.
class TableView : public QTableView {
    Q_OBJECT
  public:
    TableView(DataTable& grid, SortState& sort, Ui& ui, QWidget* parent = nullptr);

    TableModel& Model() { return model_; }
    DataTable& Grid() { return grid_; }
    SortState& Sort() { return sort_; }
    // Re-reads the whole grid (after a build, a sort, a deletion).
    void Reload();
    // Grid rows of the selection (first, last), or (-1, -1) without one.
    std::pair<int, int> SelectedGridRows() const;
    void SelectGridRows(int first, int last);
    // Writes changed widths into the COLUMN objects; true when any changed.
    bool StoreWidths();
    // A click on the header of grid column `column` with the given modifiers.
    void HeaderClicked(int column, Qt::KeyboardModifiers modifiers);
    // The texts of a column, the header rows included, one per line (CR LF).
    QString ColumnText(int column) const;
    void PaintCorner(QPainter& p, const QRect& rect);

  signals:
    void WidthsChanged();
    // The sort changed the row order; the caller recomputes and marks the task changed.
    void Sorted();
    void ColumnCopied(int column);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ApplyLayout();
    void CreateHeaderMenu();
    void ShowHeaderMenu(int column, const QPoint& global_pos);

    DataTable& grid_;
    SortState& sort_;
    Ui& ui_;
    TableModel model_;
    CellDelegate delegate_;
    TwoRowHeader* header_;
    NumberHeader* numbers_;
    QMenu* header_menu_ = nullptr;
    int menu_column_ = -1;  // the column the header menu was opened on
};

// The hint shown over the header rows.
QString HeaderHint();

// The grid's font: the desktop's font at the largest size (up to 8 pt) whose digits are at most
// 6 pixels wide. Column widths in task files are pixels laid out for a grid font that narrow,
// so a time stamp then fits its half of a cell with room on both sides.
QFont GridFont(QFont font);

}  // namespace zentyl
