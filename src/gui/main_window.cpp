/*
 * Builds the main window and decides what keys, the tray menu and a close request do. The
 * constructor creates the widgets in dependency order, then starts the display timers and puts an
 * event filter on the whole application; the destructor undoes this in a strict order of its own.
 * Toolbar commands that work on the task run through Guarded, which turns exceptions into message
 * boxes. The save action's enabled state doubles as the mark of unsaved changes: MarkModified sets
 * it and closeEvent reads it. Closing during a run only asks for a stop and is put off until the
 * run has ended.
 */
#include "gui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "gui/dialogs.h"
#include "gui/icons.h"
#include "gui/object_view.h"
#include "gui/progress_window.h"
#include "gui/status_panel.h"
#include "gui/table_view.h"
#include "gui/task_chooser.h"
#include "gui/text_views.h"

namespace zentyl {

namespace {
// The width is a lower limit for DefaultWidth(); of the designed height, 181 goes to the tabs and
// the other 419 to the table.
constexpr int kDesignedWidth = 1060;
constexpr int kDesignedHeight = 600;
constexpr int kDesignedTabHeight = 181;

QTreeWidget* MakeList(const QStringList& columns, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    return list;
}
}  // namespace

MainWindow::MainWindow(AppContext& app, ProgressWindow& progress, RunSession& session,
                       RunState& state)
    : app_(app),
      progress_(progress),
      chooser_(std::make_unique<TaskChooser>(app, this)),
      session_(session),
      state_(state) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(ToQ(app_.Version.AppTitle));
    resize(kDesignedWidth, kDesignedHeight);
    CreateActions();
    CreateViews();
    CreateStatusBar();
    // The width can be worked out only now: DefaultWidth() adds up the panels that CreateStatusBar
    // has just made.
    resize(DefaultWidth(), kDesignedHeight);
    CreateTray();
    ConnectModel();
    InstallRunHooks();
    // Set before ApplyViewColour, which reads it to tint the text views.
    if (app_.Start.AutoMode) app_.Colour = ViewColour::AutoModeYellow;
    ApplyViewColour();
    tabs_->setCurrentWidget(inventory_view_);
    RefreshStatusBar();
    run_action_->setToolTip(QStringLiteral(
        "'Click' - получить новые данные\r\n'Ctrl+Click' - прочитать только "
        "недостающие данные (PLC-II)\r\n'Shift+Click' - загрузить запросы (PLC-II)"));

    // The log, auto and tray timers only get their intervals here; the clock, caption and
    // selection timers are also started below.
    clock_timer_.setInterval(1000);
    log_timer_.setInterval(1000);
    auto_timer_.setInterval(250);
    caption_timer_.setInterval(500);
    selection_timer_.setInterval(500);
    tray_timer_.setInterval(100);
    connect(&clock_timer_, &QTimer::timeout, this, &MainWindow::ClockTick);
    connect(&log_timer_, &QTimer::timeout, this, &MainWindow::LogTick);
    connect(&caption_timer_, &QTimer::timeout, this, &MainWindow::CaptionTick);
    connect(&selection_timer_, &QTimer::timeout, this, &MainWindow::SelectionTick);
    connect(&tray_timer_, &QTimer::timeout, this, [this] {
        // The frame number wraps from 7 to 0, so at 100 ms a step one sweep takes 0.8 s.
        tray_frame_ = (tray_frame_ + 1) % kRadarFrames;
        tray_->setIcon(RadarFrame(tray_frame_));
    });
    connect(worker_.get(), &RunWorker::Finished, this, &MainWindow::FinishRun);
    clock_timer_.start();
    caption_timer_.start();
    selection_timer_.start();
    // Installed last, because from here on eventFilter can run for any event of the program, and
    // KeyFilter uses the views and actions created above.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    // Goes first, so that no event is filtered by a window that is already being taken apart.
    qApp->removeEventFilter(this);
    // Both flags are raised before the worker is destroyed, since that waits for it: the stop flag
    // ends the exchange, and the sticky one covers a run that is still starting and has yet to
    // reach its first wait.
    state_.StopRequested = true;
    stop_sticky_ = true;
    worker_.reset();  // waits for an exchange under way
    // The context is only referenced here and outlives the window (Desktop declares it earlier),
    // so callbacks into the window must not stay behind in it. They are cleared once the worker is
    // gone.
    app_.Log.OnLine = nullptr;
    app_.Log.OnCleared = nullptr;
    app_.Inventory.OnLine = nullptr;
    app_.Inventory.OnCleared = nullptr;
    app_.DatText.OnLine = nullptr;
    app_.DatText.OnCleared = nullptr;
    // The views read the grid and the object tree: they go before the members they read.
    clock_timer_.stop();
    caption_timer_.stop();
    selection_timer_.stop();
    // Left to Qt, the splitter would be deleted by the QWidget base destructor, which runs after
    // this class's members, among them the sort_ that the table was given. Deleting it here takes
    // the table, the tabs and their pages along.
    delete splitter_;
}

void MainWindow::CreateActions() {
    QToolBar* bar = addToolBar(QStringLiteral("main"));
    bar->setMovable(false);
    bar->setObjectName(QStringLiteral("ToolBarMain"));
    open_action_ =
        bar->addAction(MakeIcon(IconKind::Open), QStringLiteral("Открыть другой файл задания"));
    open_action_->setObjectName(QStringLiteral("ToolButtonOpenTask"));
    save_action_ = bar->addAction(MakeIcon(IconKind::Save), QStringLiteral("Сохранить задание"));
    save_action_->setObjectName(QStringLiteral("ToolButtonSave"));
    // Starts disabled because nothing has changed yet; closeEvent takes an enabled action to mean
    // there is something to save.
    save_action_->setEnabled(false);
    auto* export_menu = new QMenu(this);
    export_menu->setObjectName(QStringLiteral("PopupMenuCopy"));
    export_menu
        ->addAction(QStringLiteral(
                        "... в Clipboard как текст с табуляциями типа: \"дата\" \"потребление\""),
                    this, [this] { ExportData(0); })
        ->setObjectName(QStringLiteral("PopupMenuCopyPlainText"));
    export_menu
        ->addAction(QStringLiteral("... в файл формата \"Тарвекс\" г.Москва"), this,
                    [this] { ExportData(1); })
        ->setObjectName(QStringLiteral("PopupMenuCopyTarvexMoscow"));
    export_action_ =
        bar->addAction(MakeIcon(IconKind::Export), QStringLiteral("Экспортировать данные в ..."));
    export_action_->setObjectName(QStringLiteral("ToolButtonExportData"));
    export_action_->setMenu(export_menu);
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(export_action_))) {
        // The export action has no handler of its own, so a plain click must open its menu at
        // once.
        button->setPopupMode(QToolButton::InstantPopup);
    }
    bar->addSeparator();
    edit_action_ = bar->addAction(MakeIcon(IconKind::Edit),
                                  QStringLiteral("Открыть файл задания в текстовом редакторе"));
    edit_action_->setObjectName(QStringLiteral("ToolButtonEdit"));
    bar->addSeparator();
    run_action_ = bar->addAction(MakeIcon(IconKind::Run), QStringLiteral("Выполнить задание"));
    run_action_->setObjectName(QStringLiteral("ToolButtonRefresh"));
    bar->addSeparator();
    help_action_ = bar->addAction(MakeIcon(IconKind::Help), QStringLiteral("Вызов справки"));
    help_action_->setObjectName(QStringLiteral("ToolButtonHelp"));

    // The triggered handlers run inside Qt's event dispatch, so the commands that work on the task
    // go through Guarded; the name given there appears in the error text.
    connect(open_action_, &QAction::triggered, this,
            [this] { Guarded("open", [this] { OpenTask(); }); });
    connect(save_action_, &QAction::triggered, this,
            [this] { Guarded("save", [this] { SaveTask(); }); });
    connect(edit_action_, &QAction::triggered, this,
            [this] { Guarded("edit", [this] { EditTask(); }); });
    connect(run_action_, &QAction::triggered, this,
            [this] { Guarded("run", [this] { RunTask(); }); });
    connect(help_action_, &QAction::triggered, this, [this] { OpenHelpFile(app_); });
}

void MainWindow::CreateViews() {
    splitter_ = new QSplitter(Qt::Vertical, this);
    table_ = new TableView(session_.Table(), sort_, app_.ui, splitter_);
    table_->setObjectName(QStringLiteral("StringGridDat"));
    // Makes a right click emit customContextMenuRequested, which is connected to TableContextMenu
    // below.
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    tabs_ = new QTabWidget(splitter_);
    tabs_->setObjectName(QStringLiteral("PageControl"));
    // The pages are created without a parent; addTab below hands them to the tab widget, which
    // then owns them.
    inventory_view_ = new LineView;
    inventory_view_->setObjectName(QStringLiteral("MemoInventory"));
    dat_view_ = new LineView;
    dat_view_->setObjectName(QStringLiteral("MemoDat"));
    log_view_ = new LineView;
    log_view_->setObjectName(QStringLiteral("MemoLog"));
    // The summary and the errors are at the end: the protocol keeps its last line in sight.
    log_view_->SetFollowsEnd(true);
    object_view_ = new ObjectView;
    object_view_->setObjectName(QStringLiteral("MemoObjectList"));
    archives_ = MakeList(
        {QStringLiteral("Дата/время"), QStringLiteral("Размер (байт)"), QStringLiteral("Файл")},
        nullptr);
    archives_->setObjectName(QStringLiteral("ListViewArchives"));
    history_ =
        MakeList({QStringLiteral("Дата/время"), QStringLiteral("Файл"), QStringLiteral("Синопсис"),
                  QStringLiteral("Всего"), QStringLiteral("GSM")},
                 nullptr);
    history_->setObjectName(QStringLiteral("ListViewLaunchHistory"));
    object_page_ = object_view_;
    archive_page_ = archives_;
    history_page_ = history_;
    tabs_->addTab(inventory_view_, QStringLiteral("Список объектов"));
    tabs_->addTab(dat_view_, QStringLiteral("Задание"));
    tabs_->addTab(log_view_, QStringLiteral("Протокол"));
    tabs_->addTab(object_view_, QStringLiteral("Объект"));
    tabs_->addTab(archives_, QStringLiteral("Архив задания"));
    tabs_->addTab(history_, QStringLiteral("Журнал запусков"));
    // The archive page starts hidden. It is looked up by widget, so the order of the tabs can
    // change without touching this line.
    tabs_->setTabVisible(tabs_->indexOf(archives_), false);
    // Both are already children of the splitter; adding them again fixes their order, table at 0
    // and tabs at 1, which the stretch factor and the sizes below count on.
    splitter_->addWidget(table_);
    splitter_->addWidget(tabs_);
    // Extra height goes to the table when the window grows, and the tabs keep theirs.
    splitter_->setStretchFactor(0, 1);
    splitter_->setSizes({kDesignedHeight - kDesignedTabHeight, kDesignedTabHeight});
    setCentralWidget(splitter_);

    table_menu_ = new QMenu(this);
    table_menu_->setObjectName(QStringLiteral("PopupMenuStringGridDat"));
    table_menu_
        ->addAction(QStringLiteral("Выбранные объекты: удалить"), this,
                    [this] { Guarded("delete", [this] { DeleteSelectedObjects(); }); })
        ->setObjectName(QStringLiteral("NDeleteObjectsSelected"));
    table_menu_
        ->addAction(QStringLiteral("Выбранные объекты: очистить базу данных"), this,
                    [this] { Guarded("clear", [this] { ClearSelectedData(); }); })
        ->setObjectName(QStringLiteral("NClearDataBase"));
    connect(table_, &QWidget::customContextMenuRequested, this, &MainWindow::TableContextMenu);
    connect(archives_, &QTreeWidget::itemDoubleClicked, this, &MainWindow::ArchiveActivated);
    connect(history_, &QTreeWidget::itemDoubleClicked, this, &MainWindow::HistoryActivated);
}

void MainWindow::CreateStatusBar() {
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    // Each panel is as wide as the longest text it shows, measured in its own font.
    const struct {
        const char* name;
        QString widest;
    } panels[] = {
        {"StatusPanelTimer", QStringLiteral("Таймер: 0:00:00")},
        {"StatusPanelMessages", QStringLiteral("Сообщений: 00000")},
        {"StatusPanelWarnings", QStringLiteral("Предупреждений: 0000")},
        {"StatusPanelErrors", QStringLiteral("Ошибок: 0000")},
        {"StatusPanelClock", QStringLiteral("Местное время: 00:00:00, дата: 00.00.0000")},
        {"StatusPanelConveyor", QStringLiteral("Конвейер: 00/00")},
        {"StatusPanelSelection", QStringLiteral("Выделение: 00000")},
    };
    for (const auto& p : panels) {
        auto* panel = new StatusPanel(p.widest, this);
        panel->setObjectName(QLatin1String(p.name));
        statusBar()->addWidget(panel);
        panels_.append(panel);
    }
    // Panels are addressed by their place in the array above: 0 is the timer, 5 the conveyor, 6
    // the selection. Inserting or moving an entry there means changing these numbers too.
    panels_[0]->setText(QStringLiteral("Таймер: 0:00:00"));
    panels_[5]->setText(QStringLiteral("Конвейер 0/0/0"));
    panels_[6]->setText(QStringLiteral("***"));
}

int MainWindow::DefaultWidth() const {
    // Wide enough for the whole status bar in the desktop's font: every panel, the gaps between
    // them and the size grip (the bar lays itself out only once it is shown).
    const int gap = std::max(6, style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    int width = 3 * gap + style()->pixelMetric(QStyle::PM_SizeGripSize);
    for (const StatusPanel* panel : panels_)
        width += panel->sizeHint().width() + gap;
    // With a gap of 6, a grip of 13 and seven panels totalling 1000, the sum is 18 + 13 + 1000 +
    // 42 = 1073 and is used; with panels totalling 900 it is 973, and the designed 1060 wins.
    return std::max(kDesignedWidth, width);
}

// Only prepares the icon and its menu; nothing here shows it. Opening the window from the menu
// hides the icon and stops its animation, so the two are not on display together.
void MainWindow::CreateTray() {
    tray_ = new QSystemTrayIcon(MakeIcon(IconKind::Still), this);
    tray_->setToolTip(ToQ(app_.Version.AppTitle));
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenuTray"));
    menu->addAction(QStringLiteral("Остановить задание"), this, &MainWindow::RequestStop);
    menu->addAction(QStringLiteral("Открыть окно программы"), this, [this] {
        tray_->hide();
        tray_timer_.stop();
        showNormal();
        activateWindow();
    });
    menu->addAction(QStringLiteral("Закрыть"), this, [this] {
        // The stop is asked for first; if the run is still going when close() arrives, closeEvent
        // refuses it and remembers the wish in close_after_run_.
        RequestStop();
        close();
    });
    tray_->setContextMenu(menu);
}

void MainWindow::ApplyViewColour() {
    // The desktop's own base colour is the default, so calling this again after the mode has
    // changed also takes a tint away.
    QColor colour = QApplication::palette().color(QPalette::Base);
    if (app_.Colour == ViewColour::ReadOnlyGrey) colour = QColor(232, 232, 232);
    if (app_.Colour == ViewColour::AutoModeYellow) colour = QColor(255, 255, 160);
    for (LineView* view : {inventory_view_, dat_view_, log_view_}) {
        // Each view's own palette is copied and only its background replaced, so text and
        // selection colours stay as they were.
        QPalette pal = view->palette();
        pal.setColor(QPalette::Base, colour);
        view->setPalette(pal);
    }
}

// Runs the command at once on the calling thread and returns normally even when it threw, so the
// caller cannot tell failure from success. Standard exceptions show their text; anything else
// shows just the command's name.
void MainWindow::Guarded(const char* what, const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& e) {
        CurrentDialogs().Ask(
            this, QMessageBox::Critical, ToQ(app_.Version.AppTitle),
            QStringLiteral("Ошибка (%1): %2").arg(QLatin1String(what), ToQ(e.what())),
            QMessageBox::Ok);
    } catch (...) {
        CurrentDialogs().Ask(this, QMessageBox::Critical, ToQ(app_.Version.AppTitle),
                             QStringLiteral("Ошибка (%1)").arg(QLatin1String(what)),
                             QMessageBox::Ok);
    }
}

void MainWindow::MarkModified() {
    // A read-only task does not enable saving here, so changing it brings up no question on
    // closing.
    if (!app_.task.TaskReadOnly) save_action_->setEnabled(true);
}

// The window sees every key first: Esc always stops; the rest only outside auto mode.
bool MainWindow::KeyFilter(QKeyEvent* event) {
    // True means the key is used up; false leaves it to the widget that has the focus.
    const int key = event->key();
    const auto mods = event->modifiers();
    if (key == Qt::Key_Escape) {
        RequestStop();
        return true;
    }
    if (app_.Start.AutoMode) return false;
    if (key == Qt::Key_F1) {
        OpenHelpFile(app_);
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        // While an object is being edited, Enter belongs to the text. During a run, or with the
        // run command disabled, it is also left to the focused widget instead of starting a second
        // run.
        const bool editing = object_view_->hasFocus() && object_view_->Editable();
        if (editing || RunInProgress() || !run_action_->isEnabled()) return false;
        Guarded("run", [this] { RunTask(); });
        return true;
    }
    if (key == Qt::Key_O && mods == Qt::ControlModifier) {
        // What is chosen here is loaded, as the open command does.
        Guarded("open", [this] { OpenTask(); });
        return true;
    }
    // Works only with the focus in the object view; elsewhere Ctrl+E passes through.
    if (key == Qt::Key_E && mods == Qt::ControlModifier && object_view_->hasFocus()) {
        object_view_->ToggleEditable();
        return true;
    }
    return false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Qt reports modifier keys at any time, letters only as they go down and up: the M key's
    // state is followed here for the run command.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A held key can report repeated presses and releases; skipping those keeps the flag
        // steady from the first press to the real release.
        if (key->key() == Qt::Key_M && !key->isAutoRepeat()) {
            m_key_held_ = event->type() == QEvent::KeyPress;
        }
    } else if (event->type() == QEvent::ApplicationDeactivate) {
        m_key_held_ = false;  // its release goes to another program
    }
    // The filter sees the whole application, so keys are taken only when they go to a widget of
    // this window while it is active. A dialog is its own window() even with this one as parent,
    // and keeps its Enter and Esc.
    if (event->type() == QEvent::KeyPress && isActiveWindow() && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        if (KeyFilter(static_cast<QKeyEvent*>(event))) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Catches keys that the event filter let through, for example when they reach the window while
    // it is not the active one.
    if (!KeyFilter(event)) QMainWindow::keyPressEvent(event);
}

void MainWindow::WritePosition() {
    IniFile& s = app_.Settings;
    // For a maximised window the normal geometry is the one it returns to, and that is what gets
    // stored; the current geometry stands in when there is none.
    const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    s.WriteInteger("Position", "Top", g.top());
    s.WriteInteger("Position", "Left", g.left());
    s.WriteInteger("Position", "Height", g.height());
    s.WriteInteger("Position", "Width", g.width());
    s.WriteInteger("Position", "PageControlHeight", tabs_->height());
    s.Save();
}

void MainWindow::PlaceFromSettings() {
    const IniFile& s = app_.Settings;
    // Size is read before position because the default position centres it: on a 1920 by 1080
    // screen, 1060 by 600 gives left 430 and top 240.
    const int height = s.ReadInteger("Position", "Height", kDesignedHeight);
    const int width = s.ReadInteger("Position", "Width", DefaultWidth());
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->geometry()
                             : QRect(0, 0, 1280, 1024);
    const int top = s.ReadInteger("Position", "Top", (screen.height() - height) / 2);
    const int left = s.ReadInteger("Position", "Left", (screen.width() - width) / 2);
    // Sets the area without the window frame, matching what WritePosition stores, so the window
    // does not creep by the frame's thickness from one start to the next.
    setGeometry(left, top, width, height);
    const int tabs = s.ReadInteger("Position", "PageControlHeight", kDesignedTabHeight);
    // The splitter scales these to the height it really has, so they act as proportions: 600 and
    // 181 give 419 to 181. The lower limit of 0 covers a stored tab height greater than the
    // window's.
    splitter_->setSizes({std::max(0, height - tabs), tabs});
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (RunInProgress()) {
        // The run ends first; its results are saved, then the window closes.
        close_after_run_ = true;
        RequestStop();
        event->ignore();
        return;
    }
    // Must come before the check below, so that an edit still pending in the object view is in the
    // object before the question of saving is settled.
    CommitObjectEdit();
    if (save_action_->isEnabled()) {
        const auto answer =
            CurrentDialogs().Ask(this, QMessageBox::Warning, ToQ(app_.Version.AppTitle),
                                 QStringLiteral("Сохранить изменения в файле задания?"),
                                 QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes) Guarded("save", [this] { SaveTask(); });
    }
    // Reached only when no run is in progress, so a refused close writes no position.
    WritePosition();
    tray_->hide();
    event->accept();
    // Qt ends the program when the last visible window closes; a window hidden in the tray
    // (auto mode with /rh) is not visible, so the program would never end.
    if (!isVisible()) QCoreApplication::quit();
}

}  // namespace zentyl
