#pragma once

class QWidget;

namespace zentyl {

// Moves a window so that its frame is centred on its screen.
void CentreOnScreen(QWidget& window);

}  // namespace zentyl
