#include "gui/progress_window.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "core/platform/ui.h"
#include "gui/screen_place.h"
#include "gui/text_views.h"

namespace zentyl {

ProgressWindow::ProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      label_(new QLabel(this)),
      bar_(new QProgressBar(this)) {
    setObjectName(QStringLiteral("FormInfo"));
    // It only informs: the operator's focus stays where it was.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    setWindowTitle(QStringLiteral("Информация о ходе выполнения задачи"));
    label_->setObjectName(QStringLiteral("LabelSection"));
    bar_->setObjectName(QStringLiteral("ProgressBar"));
    label_->setAlignment(Qt::AlignCenter);
    bar_->setRange(0, Ui::kProgressMax);
    bar_->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    setFixedSize(360, 80);
}

void ProgressWindow::showEvent(QShowEvent* event) {
    CentreOnScreen(*this);
    refreshed_.invalidate();
    QWidget::showEvent(event);
}

void ProgressWindow::SetProgressText(const std::string& text) {
    label_->setText(ToQ(text));
    Refresh(true);
}

void ProgressWindow::SetProgressPosition(int value) {
    if (value == bar_->value() && value != bar_->minimum() && value != bar_->maximum()) return;
    bar_->setValue(value);
    // The ends are always shown: an operation that starts or finishes is seen to do so.
    Refresh(value == bar_->minimum() || value == bar_->maximum());
}

void ProgressWindow::Refresh(bool now) {
    // The window repaints and the timers run, but a long operation that moves the bar thousands
    // of times pays for that only as often as the eye can follow.
    constexpr int kRefreshMs = 25;
    if (!isVisible()) return;
    if (!now && refreshed_.isValid() && refreshed_.elapsed() < kRefreshMs) return;
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    refreshed_.restart();
}

int ProgressWindow::Position() const {
    return bar_->value();
}
int ProgressWindow::Maximum() const {
    return bar_->maximum();
}
QString ProgressWindow::Text() const {
    return label_->text();
}

}  // namespace zentyl
