/*
 * Draws the table's cells with plain painter calls, from texts and alignment letters handed in by
 * the caller. Data cells and fixed cells both place their text through PlaceText and take its
 * colour from TextColour, but treat a tab differently. Both restore the painter after clipping it
 * to the cell.
 */
#include "gui/table_painting.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace zentyl {

namespace {

QColor TextColour(const QString& text) {
    return text == QLatin1String("----") ? kNoValueColour : QColor(Qt::black);
}

// Draws `text` in [left, right] by the alignment letter; `measured` is the text whose width
// decides the placement.
void PlaceText(QPainter& p, int left, int right, const QRect& rect, const QString& text,
               const QString& measured, QChar align) {
    const QFontMetrics m = p.fontMetrics();
    // A tab counts as one blank, so a title ending in a tab sits slightly left of centre.
    QString plain = measured;
    plain.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // In a cell from 0 to 99, a text 39 wide starts at 3 for 'L', at 99 - 3 - 39 = 57 for 'R' and
    // at (99 - 39) / 2 = 30 for other letters.
    const int width = m.horizontalAdvance(plain);
    int x;
    if (align == QLatin1Char('L')) {
        x = left + 3;
    } else if (align == QLatin1Char('R')) {
        x = right - 3 - width;
    } else {
        x = (left + right - width) / 2;
    }
    // drawText takes the baseline, so the ascent is added to the top of the centred line.
    const int y = (rect.top() + rect.bottom() - m.height()) / 2 + m.ascent();
    p.drawText(x, y, text);
}

}  // namespace

void PaintDataCell(QPainter& p, const QRect& rect, const QString& text, QChar align, int grid_row,
                   bool selected) {
    const QColor back = selected            ? kSelectedRowColour
                        : grid_row % 2 == 0 ? kEvenRowColour
                                            : Qt::white;
    p.fillRect(rect, back);
    p.save();
    // Long text is not shortened, so the clip keeps it out of the neighbouring cells.
    p.setClipRect(rect);
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0) {
        p.setPen(TextColour(text));
        PlaceText(p, rect.left(), rect.right(), rect, text, text, align);
    } else {
        // The first tab splits the text; later ones stay in the right half.
        const QString left = text.left(tab);
        const QString right = text.mid(tab + 1);
        const int middle = (rect.left() + rect.right()) / 2;
        p.setPen(TextColour(left));
        PlaceText(p, rect.left(), middle, rect, left, left, align);
        p.setPen(TextColour(left));
        PlaceText(p, middle, rect.right(), rect, right, right, align);
        // Drawn after the texts, so the line stays visible where they reach the middle.
        p.setPen(kHalfLineColour);
        p.drawLine(middle, rect.top(), middle, rect.bottom());
    }
    p.restore();
}

void PaintFixedCell(QPainter& p, const QWidget* widget, const QRect& rect, const QString& text,
                    QChar align) {
    QStyleOptionButton button;
    button.rect = rect;
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelButtonCommand, &button, &p, widget);
    p.save();
    p.setClipRect(rect);
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    const QString shown = tab < 0 ? text : text.left(tab);
    p.setPen(TextColour(shown));
    // The whole text is measured though part of it is shown, so what follows the tab still shifts
    // the placement.
    PlaceText(p, rect.left(), rect.right(), rect, shown, text, align);
    p.restore();
}

void PaintSortArrow(QPainter& p, const QRect& rect, int mark, bool secondary) {
    if (mark != 1 && mark != 2) return;
    p.save();
    p.setPen(Qt::black);
    const int x = rect.left() + 4;
    const int l = rect.left();
    const int t = rect.top();
    const int b = rect.bottom() - (secondary ? 1 : 0);
    // In a cell with left 0, top 0 and bottom 17, the primary shaft runs at x = 4 from y = 3 to
    // 13, and the head's two strokes go back up to y = 10 at x = 7 and x = 1.
    if (mark == 2) {
        p.drawLine(x, t + 3, x, b - 4);
        p.drawLine(x, b - 4, l + 7, b - 7);
        p.drawLine(x, b - 4, l + 1, b - 7);
    } else {
        p.drawLine(x, b - 3, x, t + 4);
        p.drawLine(x, t + 4, l + 7, t + 7);
        p.drawLine(x, t + 4, l + 1, t + 7);
    }
    p.restore();
}

}  // namespace zentyl
