#pragma once
#include <QIcon>

namespace zentyl {

// The program's own pictures, drawn in code.
enum class IconKind { Open, Save, Export, Edit, Run, Stop, Help, Still };
QIcon MakeIcon(IconKind kind);
// Frame `index` (0..7) of the tray icon's radar sweep.
QIcon RadarFrame(int index);
inline constexpr int kRadarFrames = 8;

}  // namespace zentyl
