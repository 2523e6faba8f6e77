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
    // A following view keeps its last line in sight as lines arrive and when it is shown; it
    // stops while the operator has scrolled up and follows again once back at the bottom.
    void SetFollowsEnd(bool follows);

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ScheduleFlush();
    void ScrollToEndIfFollowing();

    std::mutex mutex_;
    QStringList pending_;
    bool flush_scheduled_ = false;
    int line_count_ = 0;
    bool follows_end_ = false;
    // Whether the operator has the bottom in sight (true while he has not scrolled up).
    bool at_end_ = true;
    bool scrolling_ = false;  // the view moves itself: not the operator's doing
};

QString ToQ(const std::string& utf8);
std::string FromQ(const QString& text);

}  // namespace zentyl
