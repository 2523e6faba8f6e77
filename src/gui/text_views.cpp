#include "gui/text_views.h"

#include <QFontDatabase>
#include <QMetaObject>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace zentyl {

QString ToQ(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQ(const QString& text) {
    return text.toUtf8().toStdString();
}

LineView::LineView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void LineView::PostLine(const std::string& utf8_line) {
    {
        std::lock_guard lock(mutex_);
        pending_.append(ToQ(utf8_line));
        if (flush_scheduled_) return;
        flush_scheduled_ = true;
    }
    ScheduleFlush();
}

void LineView::ScheduleFlush() {
    QMetaObject::invokeMethod(
        this, [this] { Flush(); }, Qt::QueuedConnection);
}

void LineView::AppendLine(const QString& line) {
    {
        std::lock_guard lock(mutex_);
        pending_.append(line);
    }
    Flush();
}

void LineView::Flush() {
    QStringList lines;
    {
        std::lock_guard lock(mutex_);
        lines.swap(pending_);
        flush_scheduled_ = false;
    }
    if (lines.isEmpty()) return;
    QScrollBar* bar = verticalScrollBar();
    const bool at_end = bar->value() == bar->maximum();
    // One insertion for the whole batch keeps the document's layout work linear.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText((line_count_ == 0 ? QString() : QStringLiteral("\n")) + lines.join(u'\n'));
    line_count_ += static_cast<int>(lines.size());
    if (at_end) bar->setValue(bar->maximum());
}

void LineView::SetLines(const std::vector<std::string>& utf8_lines) {
    ClearLines();
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(utf8_lines.size()));
    for (const std::string& line : utf8_lines)
        lines.append(ToQ(line));
    setPlainText(lines.join(u'\n'));
    line_count_ = static_cast<int>(lines.size());
}

void LineView::ClearLines() {
    {
        std::lock_guard lock(mutex_);
        pending_.clear();
    }
    clear();
    line_count_ = 0;
}

int LineView::LineCount() {
    Flush();
    return line_count_;
}

}  // namespace zentyl
