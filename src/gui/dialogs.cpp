#include "gui/dialogs.h"

#include <QFileDialog>

namespace zentyl {

QMessageBox::StandardButton WidgetDialogs::Ask(QWidget* parent, QMessageBox::Icon icon,
                                               const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString WidgetDialogs::OpenFileName(QWidget* parent, const QString& title, const QString& folder,
                                    const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

namespace {
Dialogs* installed = nullptr;
}

Dialogs& CurrentDialogs() {
    static WidgetDialogs real;
    return installed ? *installed : real;
}

void SetDialogs(Dialogs* dialogs) {
    installed = dialogs;
}

}  // namespace zentyl
