/*
 * Shows message boxes and file dialogs through Qt; callers reach them through CurrentDialogs(),
 * which hands out one shared WidgetDialogs unless SetDialogs put another object in its place.
 */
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

QString WidgetDialogs::SaveFileName(QWidget* parent, const QString& title, const QString& folder,
                                    const QString& name, const QString& filter,
                                    const QString& suffix) {
    // The static getSaveFileName takes no default suffix, so the dialog is built by hand: "report"
    // with suffix "txt" comes back as "report.txt".
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

namespace {
Dialogs* installed = nullptr;
}

Dialogs& CurrentDialogs() {
    static WidgetDialogs real;
    // The pointer is read anew at each call, so a replacement counts from the next call; it must
    // stay alive while installed.
    return installed ? *installed : real;
}

void SetDialogs(Dialogs* dialogs) {
    installed = dialogs;
}

}  // namespace zentyl
