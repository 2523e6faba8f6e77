#pragma once
#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace zentyl {

// Every message box and file dialog of the program goes through here, so that tests answer
// them in advance instead of a person clicking.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // A modal message box; returns the button pressed.
    virtual QMessageBox::StandardButton Ask(QWidget* parent, QMessageBox::Icon icon,
                                            const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons) = 0;
    // An open-file dialog; an empty result means it was cancelled.
    virtual QString OpenFileName(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& filter) = 0;
    // A save-file dialog in `folder` proposing `name`; a name typed without an extension gets
    // `suffix`. An empty result means it was cancelled (also for dialogs a test did not script).
    virtual QString SaveFileName(QWidget* /*parent*/, const QString& /*title*/,
                                 const QString& /*folder*/, const QString& /*name*/,
                                 const QString& /*filter*/, const QString& /*suffix*/) {
        return {};
    }
};

// The real boxes and dialogs.
class WidgetDialogs : public Dialogs {
  public:
    QMessageBox::StandardButton Ask(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                    const QString& text,
                                    QMessageBox::StandardButtons buttons) override;
    QString OpenFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& name, const QString& filter,
                         const QString& suffix) override;
};

// The dialogs in use (WidgetDialogs unless a test installed others).
Dialogs& CurrentDialogs();
// Installs other dialogs (not owned); null restores the real ones.
void SetDialogs(Dialogs* dialogs);

}  // namespace zentyl
