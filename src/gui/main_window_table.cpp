// The data table in the main window: building, the object view, deleting and clearing objects.
#include <QMenu>
#include <QTabWidget>

#include "core/model/node.h"
#include "core/model/text.h"
#include "gui/main_window.h"
#include "gui/object_view.h"
#include "gui/table_view.h"

namespace zentyl {

namespace {

constexpr const char* kReadingPrefixes[] = {"SUM-",    "T1-",     "T2-",    "T3-",   "T4-",
                                            "COLD_A-", "COLD_B-", "HOT_A-", "HOT_B-"};

bool HasReadingPrefix(const std::string& line) {
    for (const char* prefix : kReadingPrefixes) {
        if (StartsWith(line, prefix)) return true;
    }
    return false;
}

bool IsInside(const TNode* node, const TNode* ancestor) {
    for (const TNode* n = node; n != nullptr; n = n->Parent()) {
        if (n == ancestor) return true;
    }
    return false;
}

}  // namespace

void MainWindow::BuildTable() {
    // The rows are about to point at other objects: a pending edit goes to its own object first.
    CommitObjectEdit();
    object_view_->Forget();
    const SortState kept = sort_;
    BuildTableGrid(app_.task, grid_);
    sort_ = kept;
    if (sort_.SortPrimary >= 0 && sort_.SortSecondary >= 0) SortTable(sort_, grid_);
    table_->Reload();
    run_action_->setEnabled(!app_.task.TaskReadOnly);
    ShowSelectedObject();
}

void MainWindow::ShowSelectedObject() {
    const auto [first, last] = table_->SelectedGridRows();
    CommitObjectEdit();
    object_view_->ShowObject(first >= 2 ? grid_.DataRow(first).Object : nullptr);
}

void MainWindow::CommitObjectEdit() {
    object_view_->Apply();
}

void MainWindow::TableContextMenu(const QPoint& pos) {
    const bool has_rows = !grid_.Rows.empty() && !RunInProgress();
    for (QAction* action : table_menu_->actions())
        action->setEnabled(has_rows);
    table_menu_->popup(table_->viewport()->mapToGlobal(pos));
}

void MainWindow::DeleteSelectedObjects() {
    const auto [first, last] = table_->SelectedGridRows();
    if (first < 2 || RunInProgress()) return;
    CommitObjectEdit();
    std::vector<TNode*> selected;
    for (int r = first; r <= last; ++r) {
        if (TNode* node = grid_.DataRow(r).Object) selected.push_back(node);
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
    grid_.Rows.erase(grid_.Rows.begin() + (first - 2), grid_.Rows.begin() + (last - 1));
    for (TNode* node : tops) {
        if (object_view_->Shown() && IsInside(object_view_->Shown(), node)) object_view_->Forget();
        grid_.UnlinkSubtree(node);
        if (TNode* parent = node->Parent()) parent->DeleteChild(node);
    }
    table_->Reload();
    table_->SelectGridRows(first, first);
    ShowSelectedObject();
    MarkModified();
    if (recalc_) recalc_(grid_);
    table_->viewport()->update();
}

void MainWindow::ClearSelectedData() {
    const auto [first, last] = table_->SelectedGridRows();
    if (first < 2 || RunInProgress()) return;
    CommitObjectEdit();
    for (int r = first; r <= last; ++r) {
        TNode* node = grid_.DataRow(r).Object;
        if (node == nullptr) continue;
        node->DeleteProp("BINDATA");
        auto& props = node->Props;
        for (std::size_t i = props.size(); i-- > 0;) {
            if (HasReadingPrefix(props[i]))
                props.erase(props.begin() + static_cast<std::ptrdiff_t>(i));
        }
        for (int c = 0; c < node->ChildCount(); ++c) {
            TNode* child = node->Child(c);
            for (const char* key : {"REQ", "ARDY", "ANS", "TIMEDATE"})
                child->DeleteProp(key);
        }
        grid_.FillTableRow(r);
    }
    table_->Model().RowsChanged(first - 2, last - 2);
    object_view_->ShowObject(grid_.DataRow(first).Object);
    MarkModified();
}

}  // namespace zentyl
