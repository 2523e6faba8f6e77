#pragma once
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QStringList>
#include <QTest>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/desktop.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/task_chooser.h"

class QTabWidget;
class QTreeWidget;

namespace zentyl {
class LineView;
class ObjectView;
class ProgressWindow;
class TableView;
}  // namespace zentyl

namespace zentyl::testing {

// A named part of a window (a widget, an action, a menu); the test fails when there is none.
template <class T>
T& Named(const QObject& root, const char* name) {
    T* found = root.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) throw std::runtime_error(std::string("no part named ") + name);
    return *found;
}

// The window's views, found by their names.
TableView& TableOf(const MainWindow& w);
LineView& ProtocolOf(const MainWindow& w);
ObjectView& ObjectViewOf(const MainWindow& w);
QTabWidget& TabsOf(const MainWindow& w);
QTreeWidget& HistoryListOf(const MainWindow& w);
QTreeWidget& ArchiveListOf(const MainWindow& w);
// The text of a status-bar panel ("StatusPanelWarnings", ...).
QString PanelText(const MainWindow& w, const char* name);
// Clicks the toolbar button of an action ("ToolButtonRefresh", ...), as the operator does.
void ClickTool(MainWindow& w, const char* action);
// Triggers an item of a context menu the way the operator does: the menu is asked for, as a
// right click does, and then the item is chosen.
void ChooseFromMenu(QWidget& target, const QPoint& at, const char* menu, const char* item);

// Whether the window's frame stands in the middle of its screen (within two pixels).
::testing::AssertionResult CentredOnScreen(const QWidget& window);

// What a run does on the worker thread instead of serving the task's channels.
using ExchangeRoutine = std::function<void(AppContext& app, Pump& pump)>;
void SetExchange(Desktop& desktop, ExchangeRoutine exchange);

// Answers message boxes and file dialogs from a script and records what was asked.
class ScriptedDialogs : public Dialogs {
  public:
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<QString> files;
    QStringList asked;
    std::vector<QMessageBox::Icon> icons;

    QMessageBox::StandardButton Ask(QWidget*, QMessageBox::Icon icon, const QString&,
                                    const QString& text,
                                    QMessageBox::StandardButtons buttons) override {
        asked.append(text);
        icons.push_back(icon);
        if (answers.empty()) {
            return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
                   : buttons.testFlag(QMessageBox::No)   ? QMessageBox::No
                                                         : QMessageBox::Ok;
        }
        const auto a = answers.front();
        answers.pop_front();
        return a;
    }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override {
        if (files.empty()) return {};
        QString f = files.front();
        files.pop_front();
        return f;
    }
};

// A fresh folder, the program's folder and the task's, with scripted dialogs installed.
class GuiTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes UTF-8 text as a Windows-1251 file in the folder.
    std::filesystem::path Put(const std::string& name, const std::string& utf8);
    // A desktop program started with these command-line parameters.
    Desktop& Start(const std::vector<std::string>& args = {});
    // Loads a task file of the folder into the window and shows it.
    MainWindow& Open(const std::string& name);
    // The loaded task's data table, header rows included.
    DataTable& Grid() { return desktop_->Session().Table(); }
    // "Passed", "User Stop" or "Aborted" of the last run.
    std::string LastOutcome();
    // Processes events until the condition holds (or about 10 s have passed).
    template <class Pred>
    bool WaitFor(Pred pred, int ms = 10000) {
        return QTest::qWaitFor(pred, ms);
    }
    std::string ReadTaskFile(const std::string& name);

    std::filesystem::path dir_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<Desktop> desktop_;
};

// A PLC-I concentrator with five meters (one nested in another) and a table of a number, an
// address and a name column.
std::string SampleTask();

}  // namespace zentyl::testing
