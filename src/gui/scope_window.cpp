/*
 * Shows one captured signal in two pictures, a plot and a navigator, that are painted into images
 * and only copied to the screen by their views. The ScopePlot object holds the view state: mouse
 * actions go to it first, then the affected images are painted anew from the coordinates, texts
 * and button states it returns. A change made through the navigator repaints both pictures, a
 * marker action only the plot. SaveToFile grabs the whole window, not just the plot.
 */
#include "gui/scope_window.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>

#include "core/model/text.h"
#include "gui/dialogs.h"
#include "gui/scope_icons.h"
#include "gui/text_views.h"

namespace zentyl {

// A fixed-size picture that hands its left-button mouse actions on.
class ScopeImageView : public QWidget {
  public:
    using MouseHandler = std::function<void(QPoint)>;
    // The image has the widget's exact size, so view coordinates are also image coordinates and
    // mouse positions need no conversion.
    ScopeImageView(QWidget* parent, QSize size)
        : QWidget(parent), image(size, QImage::Format_RGB32) {
        setFixedSize(size);
        image.fill(Qt::black);
    }
    QImage image;
    MouseHandler pressed;
    MouseHandler moved;
    MouseHandler released;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, image);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && pressed) pressed(e->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // A move event has no button of its own, so the buttons held down are tested instead. Only
        // drags with the left button get through.
        if ((e->buttons() & Qt::LeftButton) && moved) moved(e->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && released) released(e->position().toPoint());
    }
};

namespace {

constexpr int kClientWidth = 705;
constexpr int kClientHeight = 293;
constexpr int kPlotLeft = 8;
constexpr int kPlotTop = 25;
constexpr int kNavigatorLeft = kPlotLeft + kPlotWidth + 10;

QColor Colour(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

QPolygon Polyline(const std::vector<PlotPoint>& points) {
    QPolygon poly;
    poly.reserve(static_cast<int>(points.size()));
    for (const PlotPoint& p : points)
        poly << QPoint(p.x, p.y);
    return poly;
}

void DrawPolyline(QPainter& g, const std::vector<PlotPoint>& points) {
    // A single point is a column of one value: Qt draws nothing for a one-point polyline.
    if (points.size() == 1) {
        g.drawPoint(points[0].x, points[0].y);
    } else {
        g.drawPolyline(Polyline(points));
    }
}

QLabel* Caption(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // No layout manages these labels, so each must be given the size of its text here.
    label->adjustSize();
    label->move(x, y);
    return label;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, int y) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(536, y, 157, 25);
    return button;
}

}  // namespace

ScopeWindow::ScopeWindow(QWidget* parent, std::function<std::filesystem::path()> folder)
    // A fixed frame with the system menu and the close button only.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      folder_(std::move(folder)) {
    setObjectName(QStringLiteral("ScopeWindow"));
    setWindowTitle(QStringLiteral("Цифровой осциллограф"));
    setFixedSize(kClientWidth, kClientHeight);
    // Draws the icons once, three in a row for each button, so the index is 3 * button + state:
    // button 2 in state 1 is at 7. PaintNavigator uses the same formula, and both rely on the enum
    // values counting up from 0.
    for (int b = 0; b < kScopeButtons; ++b) {
        for (int s = 0; s < 3; ++s) {
            button_icons_[static_cast<std::size_t>(3 * b + s)] =
                ScopeButtonIcon(static_cast<ScopeButton>(b), static_cast<ButtonState>(s));
        }
    }
    time_icon_ = TimeSpanIcon();

    // The widgets below are owned by their Qt parents, so the window deletes them with itself and
    // the raw pointers to the views need no cleanup.
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("ScopePanel"));
    panel->setGeometry(0, 0, kClientWidth, kClientHeight);
    plot_view_ = new ScopeImageView(panel, QSize(kPlotWidth, kPlotHeight));
    plot_view_->setObjectName(QStringLiteral("ScopePlot"));
    plot_view_->move(kPlotLeft, kPlotTop);
    navigator_view_ = new ScopeImageView(panel, QSize(kNavigatorSize, kNavigatorSize));
    navigator_view_->setObjectName(QStringLiteral("ScopeNavigator"));
    navigator_view_->move(kNavigatorLeft, kPlotTop);
    Caption(panel, "ScopePlotLabel", QStringLiteral("Сигнал (жёлтый) + спектр (серый)"), kPlotLeft,
            kPlotTop - 15);
    Caption(panel, "ScopeNavigatorLabel", QStringLiteral("Навигатор"), kNavigatorLeft + 53,
            kPlotTop - 15);
    connect(Button(panel, "ScopeSaveButton", QStringLiteral("Сохранить в файл"), 216),
            &QPushButton::clicked, this, [this] { SaveToFile(); });
    connect(Button(panel, "ScopeExitButton", QStringLiteral("Выход"), 252), &QPushButton::clicked,
            this, &QWidget::close);

    // The handlers may capture this because the views are children of the window and do not
    // outlive it.
    plot_view_->pressed = [this](QPoint p) {
        plot_.PressPlot(p.x());
        Redraw();
    };
    plot_view_->moved = [this](QPoint p) {
        plot_.MovePlot(p.x());
        Redraw();
    };
    // Releasing hides the frequency marker: the picture shows it at once.
    plot_view_->released = [this](QPoint) {
        plot_.ReleasePlot();
        Redraw();
    };
    navigator_view_->pressed = [this](QPoint p) {
        // PressNavigator and MoveNavigator tell whether something changed; without a change
        // nothing is repainted.
        if (plot_.PressNavigator(p.x(), p.y())) RedrawNavigator();
    };
    navigator_view_->moved = [this](QPoint p) {
        if (plot_.MoveNavigator(p.x(), p.y())) RedrawNavigator();
    };

    // Gives the window a complete picture before a capture is loaded. It has to stay last, since
    // painting uses the icons and both views made above.
    buffer_.fill(kEmptySample);
    RedrawNavigator();
}

ScopeWindow::~ScopeWindow() = default;

const QImage& ScopeWindow::PlotImage() const {
    return plot_view_->image;
}

const QImage& ScopeWindow::NavigatorImage() const {
    return navigator_view_->image;
}

// Copies at most buffer_.size() samples, so the end of a longer capture is cut off. The plot is
// given the whole fixed-size buffer, not the span.
void ScopeWindow::LoadSamples(std::span<const int> samples) {
    const std::size_t n = std::min(samples.size(), buffer_.size());
    std::copy_n(samples.begin(), n, buffer_.begin());
    plot_.LoadSamples(buffer_);
    RedrawNavigator();
}

// Repaints the plot as well, because the navigator's frame and buttons stand for the part of the
// signal that the plot shows.
void ScopeWindow::RedrawNavigator() {
    PaintNavigator(navigator_view_->image);
    navigator_view_->update();
    Redraw();
}

// The image is finished when this returns, so PlotImage() is current at once; update() only
// schedules the copy to the screen.
void ScopeWindow::Redraw() {
    PaintPlot(plot_view_->image);
    plot_view_->update();
}

// Paints from back to front: trace, markers, texts, time icon and finally the spectrum, which
// therefore lies over everything else.
void ScopeWindow::PaintPlot(QImage& image) {
    const PlotPicture picture = plot_.Plot();
    image.fill(Qt::black);
    QPainter g(&image);
    QFont font = g.font();
    font.setPixelSize(11);
    g.setFont(font);
    // Keeps the trace inside its own band of the image. The clip is lifted afterwards, because the
    // markers, texts and spectrum are not limited to that band.
    g.setClipRect(0, kTraceTop, kPlotWidth, kTraceHeight);
    g.setPen(Colour(kTraceColour));
    DrawPolyline(g, picture.trace);
    g.setClipping(false);
    for (const PlotLine& m : picture.markers) {
        g.setPen(Colour(m.colour));
        g.drawLine(m.x, kTraceTop, m.x, kPlotHeight - kTraceTop);
    }
    for (const PlotText& t : picture.texts) {
        g.setPen(Colour(t.colour));
        g.drawText(QRect(t.x, t.y, kPlotWidth, 16), Qt::AlignLeft | Qt::AlignTop, ToQ(t.text));
    }
    g.drawPixmap(picture.time_icon.x, picture.time_icon.y, time_icon_);
    g.setPen(Colour(kSpectrumColour));
    DrawPolyline(g, picture.spectrum);
}

void ScopeWindow::PaintNavigator(QImage& image) const {
    const NavigatorPicture picture = plot_.Navigator();
    image.fill(Colour(kNavigatorColour));
    QPainter g(&image);
    const QRect overview(kOverviewLeft, kOverviewTop, kOverviewSize, kOverviewSize);
    g.fillRect(overview, Qt::black);
    // Trace and frame are both clipped to the overview, so a frame that reaches past it cannot run
    // into the buttons around it.
    g.setClipRect(overview);
    g.setPen(Colour(kTraceColour));
    DrawPolyline(g, picture.trace);
    g.setPen(Colour(kViewFrameColour));
    g.setBrush(Qt::NoBrush);
    const PlotRect& f = picture.frame;
    // right and bottom are exclusive, while drawRect with a one-pixel pen covers one pixel more
    // than the width given. With left 10 and right 20 the width passed is 9, and columns 10 to 19
    // are covered.
    g.drawRect(f.left, f.top, f.right - f.left - 1, f.bottom - f.top - 1);
    g.setClipping(false);
    for (int b = 0; b < kScopeButtons; ++b) {
        const ButtonPlace& at = kButtonPlaces[static_cast<std::size_t>(b)];
        const int state = picture.buttons[static_cast<std::size_t>(b)];
        g.drawPixmap(at.x, at.y, button_icons_[static_cast<std::size_t>(3 * b + state)]);
    }
}

void ScopeWindow::SaveToFile() {
    // The picture is taken before the dialog can cover the window.
    const QImage picture = grab().toImage();
    // The folder is asked for at each save, so a change since the window opened is respected;
    // without a folder function the path is empty.
    const QString folder = ToQ(PathToUtf8(folder_ ? folder_() : std::filesystem::path()));
    const QString path =
        CurrentDialogs().SaveFileName(this, QString(), folder, windowTitle(),
                                      QStringLiteral("BMP-файлы (*.bmp)"), QStringLiteral("bmp"));
    // An empty path means that no file was chosen, so nothing is written and no message appears.
    if (path.isEmpty()) return;
    if (!picture.save(path, "BMP")) {
        CurrentDialogs().Ask(
            this, QMessageBox::Critical, QString(),
            QStringLiteral("Не удалось сохранить рисунок в файл '") + path + QStringLiteral("'."),
            QMessageBox::Ok);
    }
}

}  // namespace zentyl
