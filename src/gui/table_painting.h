#pragma once
#include <QColor>
#include <QRect>
#include <QString>

class QPainter;
class QStyle;
class QWidget;

namespace zentyl {

inline const QColor kEvenRowColour(208, 255, 208);
inline const QColor kSelectedRowColour(255, 255, 0);
inline const QColor kNoValueColour(128, 128, 128);
inline const QColor kHalfLineColour(192, 192, 192);

// A data cell: green on even grid rows (the first data row is grid row 2), white on odd ones,
// yellow when selected; a text with a tab is drawn as two halves with a silver line between.
void PaintDataCell(QPainter& p, const QRect& rect, const QString& text, QChar align, int grid_row,
                   bool selected);

// A fixed cell (header rows, fixed first column): a raised button face and the text before the
// first tab, placed in the whole cell.
void PaintFixedCell(QPainter& p, const QWidget* widget, const QRect& rect, const QString& text,
                    QChar align);

// The sort arrow of a sub-title cell: mark 2 ascending (head at the bottom), 1 descending (head
// at the top); the secondary key's arrow ends one pixel higher.
void PaintSortArrow(QPainter& p, const QRect& rect, int mark, bool secondary);

}  // namespace zentyl
