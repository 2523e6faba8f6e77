#include "gui/progress_window.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include "core/platform/ui.h"
#include "gui/text_views.h"

namespace zentyl {

void CentreOnScreen(QWidget& window, const QWidget* anchor) {
    QScreen* screen = anchor && anchor->isVisible() ? anchor->screen() : window.screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // A window's position is that of its frame; before the window manager has added the frame
    // the window alone is centred.
    const QSize frame = window.frameGeometry().size();
    const QRect area = screen->availableGeometry();
    window.move(area.center() - QPoint(frame.width() / 2, frame.height() / 2) + QPoint(1, 1));
}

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
    bar_->setRange(0, Ui::ProgressMax);
    bar_->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    setFixedSize(360, 80);
}

void ProgressWindow::showEvent(QShowEvent* event) {
    CentreOnScreen(*this);
    QWidget::showEvent(event);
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
