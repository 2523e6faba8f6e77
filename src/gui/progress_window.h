#pragma once
#include <QWidget>
#include <string>

class QLabel;
class QProgressBar;

namespace zentyl {

// The small always-on-top window that shows what a long operation is doing.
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

  private:
    QLabel* label_;
    QProgressBar* bar_;
};

}  // namespace zentyl
