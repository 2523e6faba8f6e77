#include "gui/status_panel.h"

#include <QFontMetrics>

namespace zentyl {

StatusPanel::StatusPanel(QString widest_text, QWidget* parent)
    : QLabel(parent), widest_(std::move(widest_text)) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setIndent(3);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize StatusPanel::sizeHint() const {
    const QFontMetrics metrics(font());
    const int text =
        std::max(metrics.horizontalAdvance(widest_), metrics.horizontalAdvance(this->text()));
    return {text + Chrome(), QLabel::sizeHint().height()};
}

QSize StatusPanel::minimumSizeHint() const {
    return {Chrome(), QLabel::minimumSizeHint().height()};
}

// What the panel needs besides its text: the frame, the margins and the indent on both sides.
int StatusPanel::Chrome() const {
    const QMargins m = contentsMargins();
    return 2 * frameWidth() + m.left() + m.right() + 2 * indent();
}

}  // namespace zentyl
