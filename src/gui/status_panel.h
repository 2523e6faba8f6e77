#pragma once
#include <QLabel>

namespace zentyl {

// A status-bar panel as wide as the longest text it is made for, measured in its own font, so
// that nothing is cut at the window's usual width whatever the desktop's font. In a narrow
// window it gives way and clips its text inside its own frame instead of reaching into its
// neighbour.
class StatusPanel : public QLabel {
    Q_OBJECT
  public:
    StatusPanel(QString widest_text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  private:
    int Chrome() const;

    QString widest_;
};

}  // namespace zentyl
