#include "gui/progress_window.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "core/platform/ui.h"
#include "gui/text_views.h"

namespace zentyl {

ProgressWindow::ProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      label_(new QLabel(this)),
      bar_(new QProgressBar(this)) {
    setWindowTitle(QStringLiteral("Информация о ходе выполнения задачи"));
    label_->setAlignment(Qt::AlignCenter);
    bar_->setRange(0, Ui::ProgressMax);
    bar_->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    setFixedSize(360, 80);
}

void ProgressWindow::SetProgressText(const std::string& text) {
    label_->setText(ToQ(text));
    if (isVisible()) QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgressWindow::SetProgressPosition(int value) {
    if (value == bar_->value() && value != bar_->minimum() && value != bar_->maximum()) return;
    bar_->setValue(value);
    if (isVisible()) QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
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
