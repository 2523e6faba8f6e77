/*
 * Runs a dialog in which the user picks a task file from a folder listing, the recent files, a
 * file dialog or by typing. ChosenFolder and ChosenFile hold the choice: exec() reads them to fill
 * the box, and accept() writes them back from the box's text. Picks from the file dialog and the
 * recent files pass through TakeDialogFile, which shows them in the box first. Methods that fill
 * the box themselves block its signals, so that ComboTextChanged does not react to them.
 */
#include "gui/task_chooser.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "core/model/settings.h"
#include "core/model/task_path.h"
#include "core/model/text.h"
#include "core/run/app_context.h"
#include "gui/dialogs.h"
#include "gui/screen_place.h"
#include "gui/text_views.h"

namespace zentyl {

void OpenHelpFile(const AppContext& app) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(ToQ(PathToUtf8(app.ExeDir / "Zentyl.chm"))));
}

TaskChooser::TaskChooser(AppContext& app, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      app_(app),
      combo_(new QComboBox(this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)) {
    setObjectName(QStringLiteral("FormChooseDat"));
    setWindowTitle(QStringLiteral("Выбор файла задания"));
    auto* menu_bar = new QMenuBar(this);
    file_menu_ = menu_bar->addMenu(QStringLiteral("Файл"));
    QMenu* help = menu_bar->addMenu(QStringLiteral("Помощь"));
    help->addAction(QStringLiteral("Для получения помощи нажмите F1"), this,
                    [this] { OpenHelpFile(app_); });

    combo_->setObjectName(QStringLiteral("ComboBoxDat"));
    combo_->setEditable(true);
    combo_->setToolTip(QStringLiteral("Файлы задания, содержащиеся в текущей папке"));
    combo_->setMinimumWidth(320);
    auto* browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(QStringLiteral("Перейти в другое место"));
    auto* cancel = new QPushButton(QStringLiteral("Отменить"), this);
    ok_->setObjectName(QStringLiteral("ButtonOk"));
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    browse->setObjectName(QStringLiteral("ButtonBrowse"));
    // The box starts empty; ComboTextChanged and ShowChoice enable the button once there is a
    // name.
    ok_->setEnabled(false);
    ok_->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menu_bar);
    layout->addWidget(
        new QLabel(QStringLiteral("Выберите файл задания из списка или перейдите в другое место")));
    auto* row = new QHBoxLayout;
    row->addWidget(combo_, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // accept is virtual, so the click runs TaskChooser::accept, which may refuse and leave the
    // dialog open.
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QToolButton::clicked, this, &TaskChooser::Browse);
    connect(combo_, &QComboBox::currentTextChanged, this, &TaskChooser::ComboTextChanged);
    // ChosenFolder is still empty here, so this lists the program's folder; exec() lists again
    // after the caller may have set a folder.
    ListTaskFiles();
}

bool TaskChooser::OkEnabled() const {
    return ok_->isEnabled();
}

void TaskChooser::ListTaskFiles() {
    const QString text = combo_->currentText();
    QDir dir(ToQ(PathToUtf8(ChosenFolder.empty() ? app_.ExeDir : ChosenFolder)));
    QStringList names = dir.entryList({QStringLiteral("*.dat")}, QDir::Files | QDir::Hidden,
                                      QDir::Name | QDir::IgnoreCase);
    // Without the block, clear() and addItems() would send their texts to ComboTextChanged, which
    // would overwrite ChosenFile and enable OK.
    const QSignalBlocker block(combo_);
    combo_->clear();
    combo_->addItems(names);
    // Filling an empty box selects its first item, so the text from before is put back.
    combo_->setEditText(text);
}

void TaskChooser::ComboTextChanged(const QString& text) {
    // A name refers to the listed folder; a typed path is split when OK takes it.
    if (!text.isEmpty()) ChosenFile = FromQ(text);
    // An empty box only disables OK; ChosenFile keeps its last value.
    ok_->setEnabled(!text.isEmpty());
}

void TaskChooser::ShowChoice() {
    const QSignalBlocker block(combo_);
    combo_->setEditText(ToQ(ChosenFile));
    ok_->setEnabled(!ChosenFile.empty());
}

void TaskChooser::TakeDialogFile(const QString& file_name) {
    const TaskLocation location = LocateTaskArgument(app_.ExeDir, FromQ(file_name));
    ChosenFolder = location.Folder;
    ChosenFile = location.FileName;
    ShowChoice();
    if (!ChosenFile.empty()) ok_->setFocus();
}

void TaskChooser::accept() {
    // What OK loads is what the box shows: its text, a name in the listed folder or a path.
    const QString text = combo_->currentText();
    if (text.isEmpty()) return;
    const TaskLocation location = SplitTaskPath(ChosenFolder, FromQ(text));
    // Both refusals come before the fields are written, so a path without a file name leaves the
    // dialog open and the choice as it was.
    if (location.FileName.empty()) return;
    ChosenFolder = location.Folder;
    ChosenFile = location.FileName;
    QDialog::accept();
}

// Follows the file dialog's route and then confirms at once. accept() reads the name back from the
// box, relative to the ChosenFolder that TakeDialogFile has just set; without a file name the
// dialog stays open.
void TaskChooser::OpenRecentFile(int index) {
    if (index < 0 || index >= static_cast<int>(app_.RecentList.size())) return;
    TakeDialogFile(ToQ(app_.RecentList[static_cast<std::size_t>(index)]));
    if (OkEnabled()) accept();
}

void TaskChooser::Browse() {
    const QString title = windowTitle();
    const QString chosen = CurrentDialogs().OpenFileName(this, title, ToQ(PathToUtf8(ChosenFolder)),
                                                         QStringLiteral("Файлы заданий (*.dat)"));
    if (!chosen.isEmpty()) TakeDialogFile(chosen);
}

namespace {
// Keeps the file name and as much of the folder as fits, dropping leading folders.
QString ShortenPath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) return path;
    QStringList parts = QDir::fromNativeSeparators(path).split(u'/');
    // For C:/work/tasks/a.dat the tries are …/work/tasks/a.dat, …/tasks/a.dat and …/a.dat; the
    // last is returned even if it is too wide, so the file name is never cut.
    while (parts.size() > 1) {
        parts.removeFirst();
        const QString candidate = QStringLiteral("…/") + parts.join(u'/');
        if (metrics.horizontalAdvance(candidate) <= width || parts.size() == 1) return candidate;
    }
    // Reached only by a bare name, which has no folder to drop.
    return path;
}
}  // namespace

void TaskChooser::RebuildFileMenu() {
    app_.RecentList = ReadRecentFiles(app_.Settings);
    file_menu_->clear();
    const QFontMetrics metrics(font());
    for (std::size_t i = 0; i < app_.RecentList.size(); ++i) {
        const QString entry = ToQ(app_.RecentList[i]);
        QAction* action = file_menu_->addAction(QString::number(i + 1) + QStringLiteral(". ") +
                                                ShortenPath(entry, metrics, 400));
        // A bare name is looked up in the current folder, as the file system does.
        action->setEnabled(QFileInfo::exists(entry));
        // Captured by value: it is the entry's place in the list just read, one less than the
        // number shown.
        const int index = static_cast<int>(i);
        connect(action, &QAction::triggered, this, [this, index] { OpenRecentFile(index); });
    }
    if (!app_.RecentList.empty()) file_menu_->addSeparator();
    file_menu_->addAction(QStringLiteral("Выход"), this, &QDialog::reject);
}

int TaskChooser::exec() {
    setWindowTitle(ToQ(app_.Version.AppTitle) + QStringLiteral(" выбор файла задания"));
    RebuildFileMenu();
    // accept() and Browse() use ChosenFolder without a fallback, so it must be set before the
    // dialog runs.
    if (ChosenFolder.empty()) ChosenFolder = app_.ExeDir;
    ListTaskFiles();
    // Must follow ListTaskFiles, which puts the box's old text back; this replaces it with
    // ChosenFile, so a name set by the caller is shown.
    ShowChoice();
    return QDialog::exec();
}

void TaskChooser::showEvent(QShowEvent* event) {
    CentreOnScreen(*this);
    QDialog::showEvent(event);
}

void TaskChooser::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        OpenHelpFile(app_);
        return;
    }
    // The base class handles Enter and Escape.
    QDialog::keyPressEvent(event);
}

}  // namespace zentyl
