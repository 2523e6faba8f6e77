/*
 * Converts between UTF-8 strings and QString, and implements a text view fed line by line. New
 * lines collect in pending_ under the mutex, and Flush moves them into the document as one
 * insertion. Two flags steer the scrolling: at_end_ remembers whether the bottom was in sight, and
 * scrolling_ marks the view's own moves so that they do not change it.
 */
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
    QScrollBar* bar = verticalScrollBar();
    // Only a move the view did not make itself tells whether the operator left the bottom.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (!scrolling_) at_end_ = value >= bar->maximum();
    });
    // The document grew (or the view was laid out anew): follow when at the end.
    connect(bar, &QScrollBar::rangeChanged, this, [this] { ScrollToEndIfFollowing(); });
}

void LineView::SetFollowsEnd(bool follows) {
    follows_end_ = follows;
    at_end_ = true;
    ScrollToEndIfFollowing();
}

void LineView::ScrollToEndIfFollowing() {
    if (!follows_end_ || !at_end_) return;
    QScrollBar* bar = verticalScrollBar();
    // This may run inside an edit that has already set the flag, when the scroll range changes;
    // clearing it here would make the rest of that edit look like the operator's scrolling.
    const bool outer = scrolling_;
    scrolling_ = true;
    bar->setValue(bar->maximum());
    scrolling_ = outer;
}

void LineView::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    ScrollToEndIfFollowing();
}

void LineView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    ScrollToEndIfFollowing();
}

void LineView::PostLine(const std::string& utf8_line) {
    {
        std::lock_guard lock(mutex_);
        pending_.append(ToQ(utf8_line));
        // The flush already queued takes the whole list, so 1000 quick posts can cost a single
        // call.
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
        // Goes through pending_ so that lines posted earlier stay ahead of this one.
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
    // Happens when a direct Flush has taken the lines before the queued one ran.
    if (lines.isEmpty()) return;
    // One insertion for the whole batch keeps the document's layout work linear.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    scrolling_ = true;
    // The line break goes before the batch: with 2 lines present, a and b are inserted as break,
    // a, break, b, and the count becomes 4.
    cursor.insertText((line_count_ == 0 ? QString() : QStringLiteral("\n")) +
                      lines.join(u'\n'));
    scrolling_ = false;
    line_count_ += static_cast<int>(lines.size());
    ScrollToEndIfFollowing();
}

void LineView::SetLines(const std::vector<std::string>& utf8_lines) {
    ClearLines();
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(utf8_lines.size()));
    for (const std::string& line : utf8_lines)
        lines.append(ToQ(line));
    scrolling_ = true;
    setPlainText(lines.join(u'\n'));
    scrolling_ = false;
    line_count_ = static_cast<int>(lines.size());
    // A new text starts at its end (a protocol) or its beginning.
    at_end_ = true;
    ScrollToEndIfFollowing();
}

void LineView::ClearLines() {
    {
        std::lock_guard lock(mutex_);
        // A flush already queued still runs and then finds nothing or only later lines.
        pending_.clear();
    }
    scrolling_ = true;
    clear();
    scrolling_ = false;
    line_count_ = 0;
    at_end_ = true;
}

int LineView::LineCount() {
    // Lines posted but not yet shown count too.
    Flush();
    return line_count_;
}

}  // namespace zentyl
