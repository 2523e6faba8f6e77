#pragma once
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

#include "core/run/app_context.h"
#include "core/run/run_state.h"
#include "core/run/session/run_session.h"
#include "core/table/calculator.h"
#include "core/table/table_env.h"
#include "gui/run_worker.h"
#include "gui/table_sort.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QSystemTrayIcon;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zentyl {

class LineView;
class ObjectView;
class ProgressWindow;
class StatusPanel;
class TableView;
class TaskChooser;

// The main window: the data table above the tabbed views, the toolbar, the status bar and the
// tray icon. Its widgets, actions and menus carry object names (ToolButtonRefresh,
// StringGridDat, MemoLog, ...), by which tests and tools find them.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    MainWindow(AppContext& app, ProgressWindow& progress, RunSession& session, RunState& state);
    ~MainWindow() override;

    // --- task ---
    // Loads the task the chooser names; the table and the lists follow. False when the task
    // could not be loaded (the reason is in the views; the previous task stays).
    bool LoadTask();
    // The save command: the meters in the table's order, then the file and its archive copy;
    // false when nothing could be written.
    bool SaveTask();
    TaskChooser& Chooser() { return *chooser_; }
    // The open command: shows the chooser and loads what was chosen.
    void OpenTask();
    // Places the window from the settings file (Position section).
    void PlaceFromSettings();
    // Brings the caption and the status bar up to date at once, without waiting for their
    // timers (a picture of the window is about to be taken).
    void RefreshDisplays();

    // --- run ---
    void RunTask();
    void RequestStop();
    bool RunInProgress() const { return worker_->Running() || run_preparing_; }
    // Called on the worker inside every exchange wait: publishes the queue sizes and re-asserts
    // a stop that was asked for while the run was starting.
    void OnWorkerWait();
    // The ASQ export (returns the message to show; throws on failure).
    void SetAsqExport(std::function<std::string(AppContext&)> f) { export_asq_ = std::move(f); }
    // The pauses of auto mode before and after each run (3 s for an operator watching).
    void SetAutoPause(int ms) { auto_pause_ms_ = ms; }
    // Starts the auto-mode sequence (the command line's task files).
    void StartAutoMode();
    // The program's exit code once the sequence has ended by itself: 1 when a task of the command
    // line could not be loaded or its run failed (not started, aborted, results not stored),
    // else 0. A sequence handed over to the operator ends with 0.
    int AutoModeExitCode() const { return auto_failed_ ? 1 : 0; }

    // --- table ---
    void BuildTable();

    // Runs a window command; an exception is shown in a message box instead of ending the
    // program.
    void Guarded(const char* what, const std::function<void()>& command);
    void FillLaunchHistoryView();

  signals:
    void RunFinished();
    void AutoModeFinished();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateActions();
    void CreateViews();
    void CreateStatusBar();
    int DefaultWidth() const;
    void CreateTray();
    void ConnectModel();
    void ApplyViewColour();
    void EditTask();
    void FillArchiveView();
    void ArchiveActivated(QTreeWidgetItem* item);
    void HistoryActivated(QTreeWidgetItem* item);
    bool LoadFrom(const std::filesystem::path& folder, const std::string& file);
    void RefreshStatusBar();
    void RefreshQueuePanel();
    void LogTick();
    void ClockTick();
    void CaptionTick();
    void SelectionTick();
    void SetRunningState(bool running);
    void InstallRunHooks();
    void AfterTableBuilt();
    TableEnv Env();
    void FinishRun(std::exception_ptr failure);
    void ShowManualControl();
    void AutoStep();
    void TableContextMenu(const QPoint& pos);
    bool KeyFilter(QKeyEvent* event);
    void WritePosition();
    void MarkModified();
    void ShowSelectedObject();
    // Applies a pending edit of the object view to the object it shows.
    void CommitObjectEdit();
    void DeleteSelectedObjects();
    void ClearSelectedData();
    // The export menu: 0 the clipboard, 1 the ASQ file.
    void ExportData(int kind);

    AppContext& app_;
    ProgressWindow& progress_;
    std::unique_ptr<TaskChooser> chooser_;

    RunSession& session_;
    RunState& state_;
    TCalculator calculator_;
    SortState sort_;
    TableView* table_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    LineView* inventory_view_ = nullptr;
    LineView* dat_view_ = nullptr;
    LineView* log_view_ = nullptr;
    ObjectView* object_view_ = nullptr;
    QTreeWidget* archives_ = nullptr;
    QTreeWidget* history_ = nullptr;
    QWidget* archive_page_ = nullptr;
    QWidget* object_page_ = nullptr;
    QWidget* history_page_ = nullptr;

    QAction* open_action_ = nullptr;
    QAction* save_action_ = nullptr;
    QAction* export_action_ = nullptr;
    QAction* edit_action_ = nullptr;
    QAction* run_action_ = nullptr;
    QAction* help_action_ = nullptr;
    QMenu* table_menu_ = nullptr;
    QList<StatusPanel*> panels_;

    QTimer clock_timer_;
    QTimer log_timer_;
    QTimer auto_timer_;
    QTimer caption_timer_;
    QTimer selection_timer_;
    QTimer tray_timer_;
    QSystemTrayIcon* tray_ = nullptr;
    int tray_frame_ = 0;
    int blink_ = 0;
    bool watch_busy_ = false;

    // Run state.
    // A stop asked for while the run starts: the worker re-asserts it at its first wait.
    std::atomic<bool> stop_sticky_{false};
    RunCounters counters_;
    std::unique_ptr<RunWorker> worker_ = std::make_unique<RunWorker>();
    std::function<std::string(AppContext&)> export_asq_;
    bool run_preparing_ = false;
    bool m_key_held_ = false;  // the M key is down (read by the run command)
    bool close_after_run_ = false;

    // Auto mode.
    std::size_t auto_index_ = 0;
    int auto_pause_ms_ = 3000;
    int auto_waited_ms_ = 0;
    enum class AutoPhase { Idle, Next, BeforeRun, AfterRun } auto_phase_ = AutoPhase::Idle;
    bool auto_failed_ = false;
    // Notes a failed run of the sequence; called by the driver when a run command ends.
    void NoteAutoRun(const RunReport& report);
};

}  // namespace zentyl
