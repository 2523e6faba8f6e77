/*
 * Paints the oscilloscope's small pictures pixel by pixel with QPainter. A button is built in
 * layers: DrawFace lays down the background and bevel, then DrawArrow or DrawZoom puts the symbol
 * on top in an ink chosen by the state. The time mark has no face and stays transparent around its
 * symbol.
 */
#include "gui/scope_icons.h"

#include <QPainter>
#include <QPolygon>

namespace zentyl {

namespace {

constexpr int kSide = kButtonSize;

// Must come first: the new pixmap is uninitialised, and this fill covers all of it. Light top and
// left edges with dark right and bottom ones make the button look raised; the dark lines start at
// 1, so the corners they share with the light lines stay light.
void DrawFace(QPainter& p, ButtonState state) {
    const QColor face = state == kButtonHighlighted ? QColor(255, 230, 140) : QColor(228, 226, 218);
    p.fillRect(0, 0, kSide, kSide, face);
    p.setPen(QColor(255, 255, 255));
    p.drawLine(0, 0, kSide - 1, 0);
    p.drawLine(0, 0, 0, kSide - 1);
    p.setPen(QColor(110, 108, 100));
    p.drawLine(kSide - 1, 1, kSide - 1, kSide - 1);
    p.drawLine(1, kSide - 1, kSide - 1, kSide - 1);
}

// Draws with the pen and brush the caller has set; the default case is ShiftBottom.
void DrawArrow(QPainter& p, ScopeButton b) {
    QPolygon a;
    switch (b) {
        case ScopeButton::ShiftLeft:
            a << QPoint(4, 8) << QPoint(10, 3) << QPoint(10, 13);
            break;
        case ScopeButton::ShiftRight:
            a << QPoint(11, 8) << QPoint(5, 3) << QPoint(5, 13);
            break;
        case ScopeButton::ShiftTop:
            a << QPoint(8, 4) << QPoint(3, 10) << QPoint(13, 10);
            break;
        default:
            a << QPoint(8, 11) << QPoint(3, 5) << QPoint(13, 5);
            break;
    }
    p.drawPolygon(a);
}

// A magnifier with + (the trace grows: fewer samples or counts per pixel) or - (it shrinks),
// and a bar that names the direction.
void DrawZoom(QPainter& p, bool grows, bool horizontal, const QColor& ink) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 1));
    p.drawEllipse(2, 2, 8, 8);
    p.drawLine(9, 9, 13, 13);
    p.drawLine(4, 6, 8, 6);
    if (grows) p.drawLine(6, 4, 6, 8);
    // A bar along the bottom stands for the X axis, one along the right side for Y.
    if (horizontal) {
        p.drawLine(2, 14, 8, 14);
    } else {
        p.drawLine(14, 2, 14, 8);
    }
}

}  // namespace

QPixmap ScopeButtonIcon(ScopeButton button, ButtonState state) {
    QPixmap pm(kSide, kSide);
    QPainter p(&pm);
    DrawFace(p, state);
    const QColor ink = state == kButtonDisabled ? QColor(160, 158, 150) : QColor(20, 20, 20);
    switch (button) {
        case ScopeButton::ShiftLeft:
        case ScopeButton::ShiftRight:
        case ScopeButton::ShiftTop:
        case ScopeButton::ShiftBottom:
            p.setPen(ink);
            p.setBrush(ink);
            DrawArrow(p, button);
            break;
        // Minus buttons carry the magnifier with the plus sign and plus buttons the one without:
        // the names count samples or counts per pixel, which fall as the trace grows.
        case ScopeButton::MinusX:
            DrawZoom(p, true, true, ink);
            break;
        case ScopeButton::PlusX:
            DrawZoom(p, false, true, ink);
            break;
        case ScopeButton::MinusY:
            DrawZoom(p, true, false, ink);
            break;
        case ScopeButton::PlusY:
            DrawZoom(p, false, false, ink);
            break;
    }
    return pm;
}

QPixmap TimeSpanIcon() {
    QPixmap pm(kSide, kSide);
    // Transparent, so that the plot shows through around the yellow mark.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QColor ink(255, 255, 0);
    p.setPen(ink);
    p.setBrush(ink);
    p.drawLine(1, 3, 1, 13);
    p.drawLine(14, 3, 14, 13);
    p.drawLine(2, 8, 13, 8);
    p.drawPolygon(QPolygon({QPoint(2, 8), QPoint(5, 5), QPoint(5, 11)}));
    p.drawPolygon(QPolygon({QPoint(13, 8), QPoint(10, 5), QPoint(10, 11)}));
    return pm;
}

}  // namespace zentyl
