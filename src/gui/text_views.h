#pragma once
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <mutex>
#include <string>
#include <vector>

namespace zentyl {

// A read-only, non-wrapping line view (inventory, task text, protocol). Lines may be posted
// from any thread: they are collected and appended in batches on the window thread, so a
// hundred thousand lines cost one document edit per batch, not one per line.
class LineView : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit LineView(QWidget* parent = nullptr);

    // Thread-safe: queues a line; the view shows it at its next flush (soon, on its own thread).
    void PostLine(const std::string& utf8_line);
    // Window thread only.
    void AppendLine(const QString& line);
    void SetLines(const std::vector<std::string>& utf8_lines);
    void ClearLines();
    // Shows what was posted so far at once.
    void Flush();
    int LineCount();

  private:
    void ScheduleFlush();

    std::mutex mutex_;
    QStringList pending_;
    bool flush_scheduled_ = false;
    int line_count_ = 0;
};

QString ToQ(const std::string& utf8);
std::string FromQ(const QString& text);

}  // namespace zentyl
