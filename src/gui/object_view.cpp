/*
 * Shows one object's properties as text, one per line, and writes edits back to it. ShowObject
 * loads the lines, typing in editable mode marks them modified, and Apply then replaces the
 * object's whole property list and calls OnApplied. The object is held by a bare pointer, so
 * Forget has to run before it is destroyed.
 */
#include "gui/object_view.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>

#include "core/model/node.h"
#include "core/model/text.h"
#include "gui/text_views.h"

namespace zentyl {

ObjectView::ObjectView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void ObjectView::ShowObject(TNode* node) {
    shown_ = node;
    modified_ = false;
    QStringList lines;
    if (node != nullptr) {
        for (const std::string_view line : node->Props)
            lines.append(ToQ(std::string(line)));
    }
    setPlainText(lines.join(u'\n'));
}

void ObjectView::Forget() {
    shown_ = nullptr;
    modified_ = false;
    clear();
}

bool ObjectView::Apply() {
    if (!modified_ || shown_ == nullptr) return false;
    // The lines exactly as they stand; a line without "=" stays a line of its own.
    std::vector<std::string> props;
    const QStringList lines = toPlainText().split(u'\n');
    for (const QString& line : lines)
        props.push_back(FromQ(line));
    // A final line break yields one empty last element: "A=1\n" splits into "A=1" and "". Only
    // that one is dropped; empty lines elsewhere stay, and an empty text gives an empty list.
    if (!props.empty() && props.back().empty()) props.pop_back();
    shown_->Props = std::move(props);
    if (OnApplied) OnApplied(*shown_);
    return true;
}

void ObjectView::ToggleEditable() {
    setReadOnly(!isReadOnly());
    QPalette pal = palette();
    pal.setColor(QPalette::Base, isReadOnly() ? QApplication::palette().color(QPalette::Base)
                                              : QColor(255, 255, 176));
    setPalette(pal);
}

void ObjectView::keyPressEvent(QKeyEvent* event) {
    if (!isReadOnly() && !event->text().isEmpty()) modified_ = true;
    // These two keys are recognised by code, so the mark does not depend on the event carrying
    // text.
    if (!isReadOnly() && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        modified_ = true;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ObjectView::focusOutEvent(QFocusEvent* event) {
    Apply();
    QPlainTextEdit::focusOutEvent(event);
}

}  // namespace zentyl
