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
class TableView;
class TaskChooser;

// What a run does on the worker thread, between the window's preparation and its storing of
// the results. The default serves the task's channels; tests put in their own exchanges.
using ExchangeRoutine = std::function<void(AppContext& app, Pump& pump)>;

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    MainWindow(AppContext& app, ProgressWindow& progress, RunSession& session, RunState& state);
    ~MainWindow() override;

    // --- task ---
    // Loads the task the chooser names; the table and the lists follow.
    void LoadTask();
    // The save command; false when nothing could be written.
    bool SaveTask();
    TaskChooser& Chooser() { return *chooser_; }
    // The open command: shows the chooser and loads what was chosen.
    void OpenTask();
    // Places the window from the settings file (Position section).
    void PlaceFromSettings();

    // --- run ---
    void RunTask();
    void RequestStop();
    bool RunInProgress() const { return worker_->Running() || run_preparing_; }
    // Replaces the channels of a run by one exchange (tests).
    void SetExchange(ExchangeRoutine exchange);
    // Called on the worker inside every exchange wait: publishes the queue sizes and re-asserts
    // a stop that was asked for while the run was starting.
    void OnWorkerWait();
    // The ASQ export (returns the message to show; throws on failure).
    void SetAsqExport(std::function<std::string(AppContext&)> f) { export_asq_ = std::move(f); }
    // The pauses of auto mode before and after each run (3 s for an operator watching).
    void SetAutoPause(int ms) { auto_pause_ms_ = ms; }
    const std::string& LastOutcome() const { return run_outcome_; }
    // Starts the auto-mode sequence (the command line's task files).
    void StartAutoMode();
    const RunCounters& Counters() const { return counters_; }

    // --- table ---
    TableView& Table() { return *table_; }
    DataTable& Grid() { return session_.Table(); }
    SortState& Sort() { return sort_; }
    void BuildTable();
    void DeleteSelectedObjects();
    void ClearSelectedData();
    // Applies a pending edit of the object view to the object it shows.
    void CommitObjectEdit();
    ObjectView& ObjectEditor() { return *object_view_; }

    // --- views and state for tests ---
    LineView& Protocol() { return *log_view_; }
    LineView& InventoryView() { return *inventory_view_; }
    LineView& TaskTextView() { return *dat_view_; }
    QTabWidget& Tabs() { return *tabs_; }
    QTreeWidget& ArchiveList() { return *archives_; }
    QTreeWidget& HistoryList() { return *history_; }
    QAction& SaveAction() { return *save_action_; }
    QAction& RunAction() { return *run_action_; }
    QString PanelText(int panel) const;
    QString Caption() const;
    QSystemTrayIcon& Tray() { return *tray_; }
    std::atomic<bool>& StopFlag() { return state_.StopRequested; }
    // One tick of each timer, for tests.
    void ClockTick();
    void CaptionTick();
    void SelectionTick();
    // Runs a window command; an exception is shown in a message box instead of ending the
    // program.
    void Guarded(const char* what, const std::function<void()>& command);
    void MarkModified();
    void FillLaunchHistoryView();
    void ShowSelectedObject();
    // The export menu: 0 the clipboard, 1 the ASQ file.
    void ExportData(int kind);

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
    void CreateTray();
    void ConnectModel();
    void ApplyViewColour();
    void EditTask();
    void FillArchiveView();
    void ArchiveActivated(QTreeWidgetItem* item);
    void HistoryActivated(QTreeWidgetItem* item);
    void LoadFrom(const std::filesystem::path& folder, const std::string& file);
    void RefreshStatusBar();
    void LogTick();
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
    QList<QLabel*> panels_;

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
    std::string run_outcome_;
    bool run_preparing_ = false;
    bool m_key_held_ = false;  // the M key is down (read by the run command)
    bool close_after_run_ = false;

    // Auto mode.
    std::size_t auto_index_ = 0;
    int auto_pause_ms_ = 3000;
    int auto_waited_ms_ = 0;
    enum class AutoPhase { Idle, Next, BeforeRun, AfterRun } auto_phase_ = AutoPhase::Idle;
};

}  // namespace zentyl
