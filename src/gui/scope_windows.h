#pragma once
// The oscilloscope windows of a run: each completed capture opens a new one, placed in a
// cascade from the top right corner of the screen; the next run closes them all.
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <filesystem>
#include <functional>
#include <span>

class QWidget;

namespace zentyl {

class ScopeWindow;

// Where the k-th window of a run goes on a screen area: from the top right corner, each window
// 100 pixels left of and 32 below the one before; when the next step would leave the area the
// cascade starts again at the corner.
QPoint ScopeWindowPlace(const QRect& area, const QSize& frame, int k);

class ScopeWindows {
  public:
    // `parent` is the main window (the windows close with it); `folder` the task's folder.
    ScopeWindows(std::function<QWidget*()> parent, std::function<std::filesystem::path()> folder);
    ~ScopeWindows();
    ScopeWindows(const ScopeWindows&) = delete;
    ScopeWindows& operator=(const ScopeWindows&) = delete;

    ScopeWindow* Open(const QString& caption, std::span<const int> samples);
    void CloseAll();
    // The windows still open, oldest first.
    QList<ScopeWindow*> Windows() const;

  private:
    std::function<QWidget*()> parent_;
    std::function<std::filesystem::path()> folder_;
    QList<QPointer<ScopeWindow>> windows_;
    int opened_ = 0;  // since the last CloseAll: a closed window keeps its place in the cascade
};

}  // namespace zentyl
