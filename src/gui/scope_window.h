#pragma once
// The oscilloscope window: the captured line signal as a zoomable trace with its navigator,
// markers, readouts and spectrum, and a button that saves the window's picture as a BMP file.
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <span>

#include "core/signal/scope_plot.h"

class QPushButton;

namespace zentyl {

class ScopeImageView;

class ScopeWindow : public QWidget {
    Q_OBJECT
  public:
    // `folder` gives the folder the save dialog starts in (the task's).
    ScopeWindow(QWidget* parent, std::function<std::filesystem::path()> folder);
    ~ScopeWindow() override;

    // Shows a capture; the window keeps its own copy.
    void LoadSamples(std::span<const int> samples);
    ScopePlot& Plot() { return plot_; }
    // The plot and navigator pictures as last drawn.
    const QImage& PlotImage() const;
    const QImage& NavigatorImage() const;
    // "Сохранить в файл": the window's picture, saved where the operator says.
    void SaveToFile();

  private:
    void Redraw();
    void RedrawNavigator();
    void PaintPlot(QImage& image);
    void PaintNavigator(QImage& image) const;

    std::function<std::filesystem::path()> folder_;
    CaptureSamples buffer_{};
    ScopePlot plot_;
    ScopeImageView* plot_view_ = nullptr;
    ScopeImageView* navigator_view_ = nullptr;
    std::array<QPixmap, 3 * kScopeButtons> button_icons_;
    QPixmap time_icon_;
};

}  // namespace zentyl
