/*
 * Paints the program's icons on transparent 24 by 24 pixmaps. MakeIcon picks one drawing helper by
 * kind, while RadarFrame draws a single step of the sweep; both use DrawRadar, so the still icon
 * and the moving one match. The helpers set pen and brush themselves and rely on the caller for
 * the antialiased painter.
 */
#include "gui/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <numbers>

namespace zentyl {

namespace {

QPixmap Canvas() {
    QPixmap pm(24, 24);
    // A new pixmap's contents are undefined, so it is cleared before painting.
    pm.fill(Qt::transparent);
    return pm;
}

void DrawOpen(QPainter& p) {
    p.setBrush(QColor(240, 200, 80));
    p.setPen(QColor(120, 90, 20));
    p.drawRect(2, 6, 18, 14);
    p.drawRect(2, 4, 8, 3);
}

void DrawSave(QPainter& p) {
    p.setBrush(QColor(60, 90, 170));
    p.setPen(QColor(20, 30, 80));
    p.drawRect(3, 3, 18, 18);
    p.setBrush(Qt::white);
    p.drawRect(7, 3, 10, 7);
    p.drawRect(6, 14, 12, 7);
}

void DrawExport(QPainter& p) {
    p.setBrush(Qt::white);
    p.setPen(Qt::darkGray);
    p.drawRect(3, 3, 12, 17);
    p.setPen(QPen(QColor(0, 130, 0), 2));
    p.drawLine(10, 12, 21, 12);
    p.drawLine(21, 12, 17, 8);
    p.drawLine(21, 12, 17, 16);
}

void DrawEdit(QPainter& p) {
    p.setBrush(Qt::white);
    p.setPen(Qt::darkGray);
    p.drawRect(3, 3, 14, 18);
    p.setPen(QPen(QColor(200, 120, 0), 3));
    p.drawLine(9, 18, 20, 6);
}

void DrawRun(QPainter& p) {
    p.setBrush(QColor(40, 170, 40));
    p.setPen(QColor(10, 90, 10));
    p.drawPolygon(QPolygon({QPoint(6, 3), QPoint(20, 12), QPoint(6, 21)}));
}

void DrawStop(QPainter& p) {
    p.setBrush(QColor(210, 40, 40));
    p.setPen(QColor(110, 10, 10));
    p.drawRect(5, 5, 14, 14);
}

void DrawHelp(QPainter& p) {
    p.setBrush(QColor(70, 120, 220));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 20, 20);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    // Sized in pixels, not points, so the sign fits the 20-pixel circle at any font resolution.
    f.setPixelSize(15);
    p.setFont(f);
    p.drawText(QRect(2, 2, 20, 20), Qt::AlignCenter, QStringLiteral("?"));
}

void DrawRadar(QPainter& p, double angle) {
    p.setBrush(QColor(10, 50, 20));
    p.setPen(QColor(60, 200, 80));
    p.drawEllipse(1, 1, 22, 22);
    p.drawEllipse(7, 7, 10, 10);
    p.setPen(QPen(QColor(120, 255, 120), 2));
    // Pixel rows grow downwards, so the sine is subtracted and the hand turns anticlockwise: angle
    // 0 ends at (22, 12), a quarter turn at (12, 2).
    p.drawLine(QPointF(12, 12), QPointF(12 + 10 * std::cos(angle), 12 - 10 * std::sin(angle)));
}

}  // namespace

QIcon MakeIcon(IconKind kind) {
    QPixmap pm = Canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
        case IconKind::Open:
            DrawOpen(p);
            break;
        case IconKind::Save:
            DrawSave(p);
            break;
        case IconKind::Export:
            DrawExport(p);
            break;
        case IconKind::Edit:
            DrawEdit(p);
            break;
        case IconKind::Run:
            DrawRun(p);
            break;
        case IconKind::Stop:
            DrawStop(p);
            break;
        case IconKind::Help:
            DrawHelp(p);
            break;
        case IconKind::Still:
            // 1.2 radians, some 69 degrees, puts the tip near (15.6, 2.7).
            DrawRadar(p, 1.2);
            break;
    }
    p.end();
    return QIcon(pm);
}

QIcon RadarFrame(int index) {
    QPixmap pm = Canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Eight frames are 45 degrees apart: index 2 gives pi / 2, straight up, and index 8 would
    // repeat index 0.
    DrawRadar(p, index * 2 * std::numbers::pi / kRadarFrames);
    p.end();
    return QIcon(pm);
}

}  // namespace zentyl
