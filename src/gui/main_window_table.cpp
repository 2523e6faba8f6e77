// The data table in the main window: building, the object view, deleting and clearing objects.
#include <QMenu>
#include <QTabWidget>

#include "core/model/node.h"
#include "core/model/text.h"
#include "core/table/recalc.h"
#include "core/table/table_builder.h"
#include "gui/main_window.h"
#include "gui/object_view.h"
#include "gui/table_rows.h"
#include "gui/table_view.h"

namespace zentyl {

namespace {

// Each prefix ends in its dash and is matched at the start of a line, so "T1-5=7" counts as a
// reading while "T10-5=7" does not.
constexpr const char* kReadingPrefixes[] = {"SUM-",    "T1-",     "T2-",    "T3-",   "T4-",
                                            "COLD_A-", "COLD_B-", "HOT_A-", "HOT_B-"};

bool HasReadingPrefix(std::string_view line) {
    for (const char* prefix : kReadingPrefixes) {
        if (StartsWith(line, prefix)) return true;
    }
    return false;
}

}  // namespace

TableEnv MainWindow::Env() {
    return TableEnv{session_.Table(), app_.task,   app_.ui,
                    app_.clock,       calculator_, session_.SortTable};
}

// RequestStop sets the sticky mark only during a run and RunTask clears it before the next one.
// Raising StopRequested again on each call keeps the stop in force even if the flag was reset in
// between.
void MainWindow::OnWorkerWait() {
    if (stop_sticky_) state_.StopRequested = true;
    const Conveyor& conveyor = session_.GetConveyor();
    counters_.Pending = conveyor.PendingQueue().Count();
    counters_.Active = conveyor.ActiveQueue().Count();
}

void MainWindow::BuildTable() {
    // The rows are about to point at other objects: a pending edit goes to its own object first.
    CommitObjectEdit();
    object_view_->Forget();
    if (app_.BuildTable) app_.BuildTable(app_);
    AfterTableBuilt();
}

void MainWindow::AfterTableBuilt() {
    // A rebuild clears the marks, so the re-sort it made is ascending on both keys.
    sort_.ArrowPrimary = sort_.SortPrimary;
    sort_.ArrowSecondary = sort_.SortSecondary;
    table_->Reload();
    // The same action stops a run, so it stays enabled during one even when the task is read-only.
    run_action_->setEnabled(!app_.task.TaskReadOnly || RunInProgress());
    ShowSelectedObject();
}

void MainWindow::ShowSelectedObject() {
    const auto [first, last] = table_->SelectedGridRows();
    // This must come before ShowObject, which replaces the text and drops the modified mark.
    // Object rows start at grid row 2; a smaller first row, or no selection, empties the view.
    CommitObjectEdit();
    object_view_->ShowObject(first >= 2 ? session_.Table().RowObject(first) : nullptr);
}

void MainWindow::CommitObjectEdit() {
    object_view_->Apply();
}

void MainWindow::TableContextMenu(const QPoint& pos) {
    const bool has_rows = DataRowCount(session_.Table()) > 0 && !RunInProgress();
    for (QAction* action : table_menu_->actions())
        action->setEnabled(has_rows);
    table_menu_->popup(table_->viewport()->mapToGlobal(pos));
}

void MainWindow::DeleteSelectedObjects() {
    DataTable& table = session_.Table();
    const auto [first, last] = table_->SelectedGridRows();
    if (first < 2 || RunInProgress()) return;
    CommitObjectEdit();
    std::vector<TNode*> selected;
    for (int r = first; r <= last; ++r) {
        if (TNode* node = table.RowObject(r)) selected.push_back(node);
    }
    // Only the topmost of nested objects is destroyed (with its subtree); every row that points
    // into a destroyed subtree goes with it, so no row is left with a freed object.
    std::vector<TNode*> tops;
    for (TNode* node : selected) {
        bool nested = false;
        for (TNode* other : selected)
            nested = nested || (other != node && IsInside(node, other));
        if (!nested && std::find(tops.begin(), tops.end(), node) == tops.end())
            tops.push_back(node);
    }
    // The selected range is erased while its indices still hold, because UnlinkSubtree may remove
    // further rows and shift them. With rows 3 to 5 selected, the half-open range is 3 to 6.
    table.Rows.erase(table.Rows.begin() + first, table.Rows.begin() + last + 1);
    for (TNode* node : tops) {
        // The view may show a descendant of the node, so the whole subtree is checked before
        // DeleteChild leaves its pointer dangling.
        if (object_view_->Shown() && IsInside(object_view_->Shown(), node)) object_view_->Forget();
        UnlinkSubtree(table, node);
        if (TNode* parent = node->Parent()) parent->DeleteChild(node);
    }
    TableEnv env = Env();
    RecalcTable(env);
    table_->Reload();
    table_->SelectGridRows(first, first);
    ShowSelectedObject();
    MarkModified();
}

void MainWindow::ClearSelectedData() {
    DataTable& table = session_.Table();
    const auto [first, last] = table_->SelectedGridRows();
    if (first < 2 || RunInProgress()) return;
    // Pending text has to reach the object before the clearing, since a later Apply would replace
    // the whole property list and bring the old readings back.
    CommitObjectEdit();
    TableEnv env = Env();
    for (int r = first; r <= last; ++r) {
        TNode* node = table.RowObject(r);
        if (node == nullptr) continue;
        node->DeleteProp("BINDATA");
        auto& props = node->Props;
        // Going backwards keeps the unvisited indices valid: with matches at 2 and 3, a forward
        // loop would erase 2, move on to 3 and miss the line that slid into 2. An empty list never
        // enters the body.
        for (std::size_t i = props.size(); i-- > 0;) {
            if (HasReadingPrefix(props[i]))
                props.erase(props.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // Only direct children lose their exchange properties; the children themselves stay.
        for (int c = 0; c < node->ChildCount(); ++c) {
            TNode* child = node->Child(c);
            for (const char* key : {"REQ", "ARDY", "ANS", "TIMEDATE"})
                child->DeleteProp(key);
        }
        FillTableRow(env, r);
    }
    // Model rows leave out the two leading grid rows, so grid rows 4 to 6 are reported as 2 to 4.
    table_->Model().RowsChanged(first - 2, last - 2);
    // The view still holds the lines from before the clearing, so it is loaded again.
    object_view_->ShowObject(table.RowObject(first));
    MarkModified();
}

}  // namespace zentyl
