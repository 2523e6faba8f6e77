// The main window's task commands: load, save, the external editor, exports, the archive and
// launch-history lists and the file-change watch.
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QProcess>
#include <QTabWidget>
#include <QTreeWidget>

#include "core/model/launch_history.h"
#include "core/model/task_path.h"
#include "core/model/text.h"
#include "core/platform/ui.h"
#include "core/run/task_loader.h"
#include "core/run/task_saver.h"
#include "core/table/asq_export.h"
#include "core/table/meter_order.h"
#include "core/table/table_builder.h"
#include "core/table/table_text.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/object_view.h"
#include "gui/progress_window.h"
#include "gui/table_view.h"
#include "gui/task_chooser.h"
#include "gui/text_views.h"

namespace zentyl {

namespace fs = std::filesystem;

namespace {

// Every column as wide as its widest entry or its title, in the list's own font; the last one
// takes what is left.
void FitColumns(QTreeWidget& list) {
    for (int c = 0; c + 1 < list.columnCount(); ++c)
        list.resizeColumnToContents(c);
}

}  // namespace

void MainWindow::ConnectModel() {
    app_.Inventory.OnLine = [this](const std::string& line) { inventory_view_->PostLine(line); };
    app_.Inventory.OnCleared = [this] { inventory_view_->SetLines(app_.Inventory.Lines()); };
    app_.DatText.OnLine = [this](const std::string& line) { dat_view_->PostLine(line); };
    app_.DatText.OnCleared = [this] { dat_view_->SetLines(app_.DatText.Lines()); };
    // The protocol grows from the worker thread during a run: lines are posted, the counters
    // the status bar shows are atomics.
    app_.Log.OnLine = [this](const std::string& line) {
        log_view_->PostLine(line);
        counters_.Messages = app_.Log.MessageCount();
        counters_.Warnings = app_.Log.WarningCount();
        counters_.Errors = app_.Log.ErrorCount();
        counters_.LastLineDays = app_.clock.Now().Days();
    };
    app_.Log.OnCleared = [this] {
        counters_.Messages = app_.Log.MessageCount();
        counters_.Warnings = app_.Log.WarningCount();
        counters_.Errors = app_.Log.ErrorCount();
        log_view_->SetLines(app_.Log.Lines());
        RefreshStatusBar();
        LogTick();
        log_timer_.start();
    };
    connect(table_, &TableView::WidthsChanged, this, &MainWindow::MarkModified);
    connect(table_, &TableView::Sorted, this, &MainWindow::MarkModified);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ShowSelectedObject(); });
    object_view_->OnApplied = [this](TNode& node) {
        DataTable& table = session_.Table();
        for (int r = 2; r < table.RowCount(); ++r) {
            if (table.RowObject(r) == &node) {
                TableEnv env = Env();
                FillTableRow(env, r);
                table_->Model().RowsChanged(r - 2, r - 2);
            }
        }
        MarkModified();
    };
}

bool MainWindow::LoadFrom(const fs::path& folder, const std::string& file) {
    // The trees are replaced: nothing may keep pointing into them.
    object_view_->Forget();
    table_->clearSelection();
    // A loaded task starts unsorted, in file order.
    sort_ = SortState{};
    session_.Table().SortPrimary = -1;
    session_.Table().SortSecondary = -1;
    const BusyCursor busy(app_.ui);
    struct Cleanup {
        ProgressWindow& progress;
        ~Cleanup() { progress.hide(); }
    } cleanup{progress_};
    if (!app_.Start.AutoMode) progress_.show();
    const LoadOutcome outcome = zentyl::LoadTask(app_, folder, file);
    AfterTableBuilt();
    inventory_view_->Flush();
    tabs_->setCurrentWidget(inventory_view_);
    ApplyViewColour();
    save_action_->setEnabled(false);
    FillArchiveView();
    FillLaunchHistoryView();
    return outcome == LoadOutcome::Loaded;
}

bool MainWindow::LoadTask() {
    return LoadFrom(chooser_->ChosenFolder, chooser_->ChosenFile);
}

void MainWindow::OpenTask() {
    if (RunInProgress()) return;
    CommitObjectEdit();
    chooser_->ChosenFolder = app_.task.TaskDir;
    chooser_->ChosenFile = app_.task.TaskFileName;
    if (chooser_->exec() == QDialog::Accepted) LoadTask();
}

bool MainWindow::SaveTask() {
    // The worker owns the task's objects while a run is under way; the run saves at its end.
    if (RunInProgress()) return false;
    CommitObjectEdit();
    // Widths the user gave the columns go into the file with it.
    table_->StoreWidths();
    // The file lists the meters in the order the table shows them. Whatever becomes of that,
    // the task is saved; a failure of the reordering is reported afterwards.
    std::exception_ptr reorder_failure;
    SaveResult result;
    {
        const BusyCursor busy(app_.ui);
        try {
            ReorderMetersToTable(session_.Table());
        } catch (...) {
            reorder_failure = std::current_exception();
        }
        result = SaveTaskAndRefresh(app_);
        if (result.FileWritten) save_action_->setEnabled(false);
        FillArchiveView();
    }
    if (!result.Ok) {
        CurrentDialogs().Ask(this, QMessageBox::Warning, ToQ(app_.Version.AppTitle),
                             ToQ(result.Error), QMessageBox::Ok);
    }
    if (reorder_failure) std::rethrow_exception(reorder_failure);
    return result.FileWritten;
}

void MainWindow::EditTask() {
    std::string editor = app_.Settings.ReadString("ExternalDatFileEditor", "Path", "");
    if (editor.empty()) {
        const auto answer = CurrentDialogs().Ask(
            this, QMessageBox::Information, ToQ(app_.Version.AppTitle),
            QStringLiteral(
                "Укажите внешний текстовый процессор\r\nдля редактирования файла задания."),
            QMessageBox::Ok | QMessageBox::Cancel);
        if (answer != QMessageBox::Ok) return;
        const QString chosen = CurrentDialogs().OpenFileName(
            this, ToQ(app_.Version.AppTitle), QString(), QStringLiteral("Приложения (*)"));
        if (chosen.isEmpty()) return;
        editor = FromQ(chosen);
        app_.Settings.WriteString("ExternalDatFileEditor", "Path", editor);
        app_.Settings.Save();
    }
    // An argument list, never a shell command line: the path cannot be read as commands.
    QProcess::startDetached(ToQ(editor), {ToQ(PathToUtf8(app_.task.TaskPath()))});
}

void MainWindow::ExportData(int kind) {
    if (kind == 0) {
        QApplication::clipboard()->setText(ToQ(TableText(session_.Table())));
        return;
    }
    Guarded("export", [this] {
        if (!export_asq_) throw std::runtime_error("экспорт в файл ASQ недоступен");
        const std::string message = export_asq_(app_);
        CurrentDialogs().Ask(this, QMessageBox::Information, ToQ(app_.Version.AppTitle),
                             ToQ(message), QMessageBox::Ok);
    });
}

void MainWindow::FillArchiveView() {
    if (!app_.Archives) return;  // an archive copy is loaded: the list stays as it was
    archives_->clear();
    for (const ArchiveRow& row : *app_.Archives) {
        new QTreeWidgetItem(archives_, {ToQ(row.DateText), ToQ(row.SizeText), ToQ(row.FileText)});
    }
    FitColumns(*archives_);
    tabs_->setTabVisible(tabs_->indexOf(archives_), !app_.Archives->empty() && !RunInProgress());
}

void MainWindow::FillLaunchHistoryView() {
    history_->clear();
    for (const std::string& line : app_.LaunchHistoryList) {
        new QTreeWidgetItem(history_, ToQ(line).split(u'\t'));
    }
    FitColumns(*history_);
}

void MainWindow::ArchiveActivated(QTreeWidgetItem* item) {
    if (item == nullptr || RunInProgress()) return;
    Guarded("archive", [this, item] {
        const TaskLocation location = SplitTaskPath(app_.ExeDir, FromQ(item->text(2)));
        chooser_->ChosenFolder = location.Folder;
        chooser_->ChosenFile = location.FileName;
        LoadTask();
    });
}

void MainWindow::HistoryActivated(QTreeWidgetItem* item) {
    if (item == nullptr || RunInProgress()) return;
    Guarded("history", [this, item] {
        chooser_->ChosenFolder = app_.task.TaskDir;
        chooser_->ChosenFile = FromQ(item->text(1));
        LoadTask();
    });
}

}  // namespace zentyl
