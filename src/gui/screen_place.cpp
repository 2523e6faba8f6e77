#include "gui/screen_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace zentyl {

void CentreOnScreen(QWidget& window) {
    QScreen* screen = window.screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // A window's position is that of its frame; before the window manager has added the frame
    // the window alone is centred.
    const QSize frame = window.frameGeometry().size();
    const QRect area = screen->availableGeometry();
    window.move(area.center() - QPoint(frame.width() / 2, frame.height() / 2) + QPoint(1, 1));
}

}  // namespace zentyl
