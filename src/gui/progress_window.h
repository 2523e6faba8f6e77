#pragma once
#include <QElapsedTimer>
#include <QWidget>
#include <string>

class QLabel;
class QProgressBar;

namespace zentyl {

// The small always-on-top window that shows what a long operation is doing, centred on the
// screen.
class ProgressWindow : public QWidget {
    Q_OBJECT
  public:
    explicit ProgressWindow(QWidget* parent = nullptr);
    void SetProgressText(const std::string& text);
    // Moves the bar; the same position again only refreshes at either end of the bar.
    void SetProgressPosition(int value);
    int Position() const;
    int Maximum() const;
    QString Text() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // Processes pending window messages: at once (`now`), or when the last time is a moment ago.
    void Refresh(bool now);

    QLabel* label_;
    QProgressBar* bar_;
    QElapsedTimer refreshed_;
};

}  // namespace zentyl
