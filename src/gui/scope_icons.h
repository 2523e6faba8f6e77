#pragma once
#include <QPixmap>

#include "core/signal/scope_view.h"

namespace zentyl {

// The oscilloscope's pictures, drawn in code: each navigator button in its three states
// (normal, disabled, highlighted), 16 x 16, and the mark in front of the time between the
// markers.
QPixmap ScopeButtonIcon(ScopeButton button, ButtonState state);
QPixmap TimeSpanIcon();

}  // namespace zentyl
