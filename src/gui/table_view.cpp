/*
 * Shows the table in a Qt view with a two-row header above and, when the first column is fixed,
 * numbered cells at the left. In that case column 0 is hidden: NumberHeader draws its rows, and
 * the view paints its title in the corner button and takes clicks there through an event filter.
 * Clicks on the header, the corner and the context menu all end in HeaderClicked, which copies a
 * column or sorts and reloads. The grid and sort state are shared by reference, so after outside
 * changes to the table the caller needs Reload.
 */
#include "gui/table_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "core/model/node.h"
#include "core/platform/ui.h"
#include "gui/table_painting.h"
#include "gui/text_views.h"

namespace zentyl {

namespace {
constexpr int kRowHeight = 16;
// Digits of the grid font the column widths of task files are laid out for.
constexpr qreal kDesignedDigitWidth = 6.0;
}  // namespace

// Starts at the pixel size of 8 points and shrinks until ten digits fit in 60 pixels. If 8 points
// come to 11 pixels, then 11, 10 and 9 are tried, and 8 is taken unmeasured when none fits.
QFont GridFont(QFont font) {
    font.setPointSize(8);
    const int largest = QFontInfo(font).pixelSize();
    for (int px = largest; px > 8; --px) {
        font.setPixelSize(px);
        const qreal digits = QFontMetricsF(font).horizontalAdvance(QStringLiteral("0123456789"));
        if (digits <= 10 * kDesignedDigitWidth) return font;
    }
    font.setPixelSize(8);
    return font;
}

QString HeaderHint() {
    return QStringLiteral(
        "'Click' сортирует столбец по убыванию/возрастанию\r\n"
        "'Ctrl+Click' добавляет вторичный ключ сортировки\r\n"
        "'Alt+Click' сортировка по данным\r\n"
        "'Shift+Click' копирует столбец в буфер обмена");
}

TwoRowHeader::TwoRowHeader(TableView& table) : QHeaderView(Qt::Horizontal, &table), table_(table) {
    // A header made by hand is not clickable by default, and without this sectionClicked would not
    // come.
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultSectionSize(36);
    setMinimumSectionSize(4);
    setSectionResizeMode(QHeaderView::Interactive);
    connect(this, &QHeaderView::sectionClicked, this, [this](int section) {
        // The signal carries no modifiers, so the keys are read at the moment it arrives.
        table_.HeaderClicked(section, QApplication::keyboardModifiers());
    });
}

QSize TwoRowHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    // Two rows of 16 and 2 pixels over, 34 in all.
    s.setHeight(2 * kRowHeight + 2);
    return s;
}

void TwoRowHeader::paintSection(QPainter* painter, const QRect& rect, int section) const {
    const DataTable& grid = table_.Grid();
    if (section < 0 || section >= grid.ColumnCount() || grid.RowCount() < 2) return;
    const QChar align = QLatin1Char(grid.Columns[static_cast<std::size_t>(section)].Align);
    QRect top = rect;
    // A height of 34 gives two halves of 17; with an odd height the lower half gets the extra
    // pixel.
    top.setHeight(rect.height() / 2);
    QRect bottom = rect;
    bottom.setTop(top.bottom() + 1);
    PaintFixedCell(*painter, this, top, ToQ(grid.Cell(section, 0)), align);
    PaintFixedCell(*painter, this, bottom, ToQ(grid.Cell(section, 1)), align);
    const SortState& sort = table_.Sort();
    const int mark = grid.Columns[static_cast<std::size_t>(section)].SortMark;
    // A column that is both keys gets the primary arrow alone.
    if (section == sort.ArrowPrimary) {
        PaintSortArrow(*painter, bottom, mark, false);
    } else if (section == sort.ArrowSecondary) {
        PaintSortArrow(*painter, bottom, mark, true);
    }
}

void TwoRowHeader::mouseReleaseEvent(QMouseEvent* event) {
    // A resize ends with a release on the header: store the width, and do not sort.
    if (table_.StoreWidths()) {
        // The base class still needs the release to end its drag, but with signals blocked no
        // sectionClicked can start a sort.
        const QSignalBlocker block(this);
        QHeaderView::mouseReleaseEvent(event);
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

bool TwoRowHeader::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), HeaderHint(), this);
        return true;
    }
    return QHeaderView::event(e);
}

NumberHeader::NumberHeader(TableView& table) : QHeaderView(Qt::Vertical, &table), table_(table) {
    setSectionResizeMode(QHeaderView::Fixed);
    setDefaultSectionSize(kRowHeight);
    setMinimumSectionSize(kRowHeight);
}

void NumberHeader::paintSection(QPainter* painter, const QRect& rect, int section) const {
    const DataTable& grid = table_.Grid();
    const QChar align =
        grid.Columns.empty() ? QLatin1Char('C') : QLatin1Char(grid.Columns[0].Align);
    // Draws the row's position, not the text of column 0, so the numbers still run from 1 after a
    // sort.
    PaintFixedCell(*painter, this, rect, QString::number(section + 1), align);
}

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    // PaintDataCell measures text with the painter's own font, so the view's font must be set
    // first.
    painter->setFont(option.font);
    PaintDataCell(*painter, option.rect, index.data(Qt::DisplayRole).toString(),
                  index.data(TableModel::AlignRole).toChar(), index.row() + 2,
                  option.state.testFlag(QStyle::State_Selected));
}

TableView::TableView(DataTable& grid, SortState& sort, Ui& ui, QWidget* parent)
    : QTableView(parent),
      grid_(grid),
      sort_(sort),
      ui_(ui),
      model_(grid),
      header_(new TwoRowHeader(*this)),
      numbers_(new NumberHeader(*this)) {
    setFont(GridFont(font()));
    setHorizontalHeader(header_);
    setVerticalHeader(numbers_);
    setModel(&model_);
    setItemDelegate(&delegate_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // With whole rows in one unbroken block, a first and a last row describe the selection fully.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    if (auto* corner = findChild<QAbstractButton*>()) {
        // Cuts the button's built-in link to selecting everything; the event filter gives it its
        // new behaviour.
        corner->disconnect();
        corner->installEventFilter(this);
    }
    CreateHeaderMenu();
    ApplyLayout();
}

void TableView::CreateHeaderMenu() {
    header_menu_ = new QMenu(this);
    header_menu_->setObjectName(QStringLiteral("PopupMenuStringGridDatHeader"));
    const struct {
        const char* name;
        QString text;
        Qt::KeyboardModifiers modifiers;
    } items[] = {
        {"NSortColumn", QStringLiteral("Сортировать по убыванию/возрастанию\tClick"),
         Qt::NoModifier},
        {"NSortSecondary", QStringLiteral("Добавить вторичный ключ сортировки\tCtrl+Click"),
         Qt::ControlModifier},
        {"NSortByData", QStringLiteral("Сортировать по данным\tAlt+Click"), Qt::AltModifier},
        {"NSortSecondaryByData",
         QStringLiteral("Добавить вторичный ключ сортировки по данным\tCtrl+Alt+Click"),
         Qt::ControlModifier | Qt::AltModifier},
        {"NCopyColumn", QStringLiteral("Копировать столбец в буфер обмена\tShift+Click"),
         Qt::ShiftModifier},
    };
    for (const auto& item : items) {
        // Copying is the one Shift entry, and the separator sets it apart from the sort entries.
        if (item.modifiers == Qt::ShiftModifier) header_menu_->addSeparator();
        QAction* action = header_menu_->addAction(item.text);
        action->setObjectName(QLatin1String(item.name));
        // The modifiers are captured by value because `items` is gone when the action fires.
        // Passing them on makes a menu choice take the same path as the matching click.
        connect(action, &QAction::triggered, this, [this, modifiers = item.modifiers] {
            if (menu_column_ >= 0) HeaderClicked(menu_column_, modifiers);
        });
    }
    header_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Beside the sections the index is -1, which ShowHeaderMenu turns away.
        ShowHeaderMenu(header_->logicalIndexAt(pos), header_->viewport()->mapToGlobal(pos));
    });
}

void TableView::ShowHeaderMenu(int column, const QPoint& global_pos) {
    if (column < 0 || column >= grid_.ColumnCount()) return;
    // Kept in a member because popup returns at once and the action fires later.
    menu_column_ = column;
    const bool has_rows = grid_.RowCount() > DataTable::kHeaderRows;
    for (QAction* action : header_menu_->actions()) {
        // Copying stays enabled without data rows, since ColumnText also takes the two header
        // texts.
        if (action->objectName() != QLatin1String("NCopyColumn")) action->setEnabled(has_rows);
    }
    header_menu_->popup(global_pos);
}

void TableView::ApplyLayout() {
    const int columns = grid_.ColumnCount();
    for (int c = 0; c < columns; ++c) {
        header_->resizeSection(c, grid_.Columns[static_cast<std::size_t>(c)].Width);
    }
    // The fixed first column is drawn by the vertical header so it does not scroll sideways.
    const bool fixed = (grid_.FixedColumns > 0) && columns > 0;
    // The other columns are shown explicitly, as the view may come from a table whose first column
    // was not fixed, or the reverse.
    for (int c = 0; c < columns; ++c)
        setColumnHidden(c, fixed && c == 0);
    numbers_->setVisible(fixed);
    if (fixed) numbers_->setFixedWidth(grid_.Columns[0].Width);
}

void TableView::Reload() {
    // The reset must come first: it gives the header its sections for the new column count, and
    // the layout then sizes them.
    model_.Reset();
    ApplyLayout();
    viewport()->update();
    header_->viewport()->update();
}

std::pair<int, int> TableView::SelectedGridRows() const {
    const QModelIndexList rows =
        selectionModel() ? selectionModel()->selectedRows() : QModelIndexList{};
    // No selection gives {-1, -1}, which SelectGridRows takes as a request to clear. Model rows 0
    // to 2 come back as grid rows 2 to 4.
    if (rows.isEmpty()) return {-1, -1};
    int first = rows.front().row();
    int last = first;
    for (const QModelIndex& i : rows) {
        first = std::min(first, i.row());
        last = std::max(last, i.row());
    }
    return {first + 2, last + 2};
}

void TableView::SelectGridRows(int first, int last) {
    const int count = model_.rowCount();
    if (count == 0 || first < 2) {
        clearSelection();
        return;
    }
    // Out-of-range rows are pulled in. With five data rows, grid rows 4 to 20 become model rows 2
    // to 4, and a `last` before `first` selects `first` alone.
    first = std::min(first - 2, count - 1);
    last = std::clamp(last - 2, first, count - 1);
    const QItemSelection range(model_.index(first, 0),
                               model_.index(last, model_.columnCount() - 1));
    selectionModel()->select(range,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current cell without touching the range just selected.
    selectionModel()->setCurrentIndex(model_.index(first, 0), QItemSelectionModel::NoUpdate);
}

bool TableView::StoreWidths() {
    for (int c = 0; c < grid_.ColumnCount(); ++c) {
        TableColumn& col = grid_.Columns[static_cast<std::size_t>(c)];
        // A hidden section reports size 0, which would otherwise be stored as the column's width.
        if (col.ColumnObject == nullptr || isColumnHidden(c)) continue;
        const int width = header_->sectionSize(c);
        // The default of 36 makes a column without WIDTH count as unchanged while its section is
        // 36 wide.
        if (col.ColumnObject->GetPropInt("WIDTH", 36) != width) {
            col.ColumnObject->SetPropInt("WIDTH", width);
            // The grid's copy has to follow, or the next ApplyLayout would bring back the old
            // width. The search ends at the first changed column, so one call stores one width.
            col.Width = width;
            emit WidthsChanged();
            return true;
        }
    }
    return false;
}

void TableView::HeaderClicked(int column, Qt::KeyboardModifiers modifiers) {
    // Shift is tested first, so it copies even when Ctrl or Alt is held too, and the sort state
    // stays as it was.
    if (modifiers & Qt::ShiftModifier) {
        QApplication::clipboard()->setText(ColumnText(column));
        emit ColumnCopied(column);
        return;
    }
    if (!ApplyHeaderClick(sort_, grid_, column, modifiers & Qt::ControlModifier,
                          modifiers & Qt::AltModifier)) {
        return;
    }
    {
        // The inner block ends the busy cursor before the view reloads and Sorted goes out.
        const BusyCursor busy(ui_);
        SortTable(sort_, grid_, &ui_);
    }
    Reload();
    emit Sorted();
}

QString TableView::ColumnText(int column) const {
    QString text;
    // Starts at grid row 0, so title and sub-title lead the copied column. The last line ends with
    // a line break too.
    for (int r = 0; r < grid_.RowCount(); ++r) {
        text += ToQ(grid_.Cell(column, r));
        text += QStringLiteral("\r\n");
    }
    return text;
}

void TableView::mouseReleaseEvent(QMouseEvent* event) {
    // The result is not needed here: the release goes on to the base class either way.
    StoreWidths();
    QTableView::mouseReleaseEvent(event);
}

void TableView::PaintCorner(QPainter& p, const QRect& rect) {
    // Without a fixed column, section 0 is visible and the header draws it itself.
    if (!(grid_.FixedColumns > 0) || grid_.Columns.empty()) return;
    const QChar align = QLatin1Char(grid_.Columns[0].Align);
    QRect top = rect;
    top.setHeight(rect.height() / 2);
    QRect bottom = rect;
    bottom.setTop(top.bottom() + 1);
    PaintFixedCell(p, this, top, ToQ(grid_.Cell(0, 0)), align);
    PaintFixedCell(p, this, bottom, ToQ(grid_.Cell(0, 1)), align);
    if (sort_.ArrowPrimary == 0)
        PaintSortArrow(p, bottom, grid_.Columns[0].SortMark, false);
    else if (sort_.ArrowSecondary == 0)
        PaintSortArrow(p, bottom, grid_.Columns[0].SortMark, true);
}

bool TableView::eventFilter(QObject* watched, QEvent* event) {
    auto* corner = qobject_cast<QAbstractButton*>(watched);
    if (corner != nullptr) {
        if (event->type() == QEvent::Paint) {
            QPainter p(corner);
            PaintCorner(p, corner->rect());
            // Returning true keeps the button from painting itself over the cell.
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && (grid_.FixedColumns > 0)) {
            // Stands in for sectionClicked on column 0, which cannot come from a hidden section.
            // The modifiers are those of the release itself.
            HeaderClicked(0, static_cast<QMouseEvent*>(event)->modifiers());
            return true;
        }
        if (event->type() == QEvent::ContextMenu && (grid_.FixedColumns > 0)) {
            ShowHeaderMenu(0, static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

}  // namespace zentyl
