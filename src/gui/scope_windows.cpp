/*
 * Opens, places and closes the oscilloscope windows. Each window deletes itself when the operator
 * closes it, so the list holds QPointers that turn null by themselves; such entries stay until
 * CloseAll and are skipped by Windows().
 */
#include "gui/scope_windows.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "gui/scope_window.h"

namespace zentyl {

namespace {
constexpr int kCascadeX = 100;
constexpr int kCascadeY = 32;
}  // namespace

QPoint ScopeWindowPlace(const QRect& area, const QSize& frame, int k) {
    const int across = (area.width() - frame.width()) / kCascadeX + 1;
    const int down = (area.height() - frame.height()) / kCascadeY + 1;
    // At least 1, even when the frame is larger than the area, so that the modulo below never
    // divides by zero. For a 1024 x 768 area at the origin and a 700 x 320 frame, across is 4 and
    // down is 15, so steps is 4; k = 5 becomes 1 and gives the point (224, 32).
    const int steps = std::max(1, std::min(across, down));
    k %= steps;
    return {area.left() + area.width() - frame.width() - kCascadeX * k, area.top() + kCascadeY * k};
}

ScopeWindows::ScopeWindows(std::function<QWidget*()> parent,
                           std::function<std::filesystem::path()> folder)
    : parent_(std::move(parent)), folder_(std::move(folder)) {}

ScopeWindows::~ScopeWindows() {
    CloseAll();
}

ScopeWindow* ScopeWindows::Open(const QString& caption, std::span<const int> samples) {
    QWidget* parent = parent_ ? parent_() : nullptr;
    auto* w = new ScopeWindow(parent, folder_);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(caption);
    w->LoadSamples(samples);
    QScreen* screen = parent != nullptr && parent->screen() != nullptr
                          ? parent->screen()
                          : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Without it frameGeometry() below could lack the frame, and the cascade would be computed
    // from too small a size.
    w->winId();  // a native window knows its frame
    w->move(ScopeWindowPlace(area, w->frameGeometry().size(), opened_));
    ++opened_;
    windows_.append(w);
    w->show();
    return w;
}

void ScopeWindows::CloseAll() {
    for (const QPointer<ScopeWindow>& w : windows_)
        delete w.data();
    windows_.clear();
    opened_ = 0;
}

QList<ScopeWindow*> ScopeWindows::Windows() const {
    QList<ScopeWindow*> open;
    for (const QPointer<ScopeWindow>& w : windows_)
        if (w) open.append(w.data());
    return open;
}

}  // namespace zentyl
