#pragma once
#include <QWidget>
#include <string>

class QScreen;

class QLabel;
class QProgressBar;

namespace zentyl {

// Moves a window so that its frame is centred on the screen that holds `anchor` (or its own).
void CentreOnScreen(QWidget& window, const QWidget* anchor = nullptr);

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
    QLabel* label_;
    QProgressBar* bar_;
};

}  // namespace zentyl
