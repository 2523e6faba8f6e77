#pragma once
// What the PLC-I request builders and the answer handler work with during one exchange.
#include <filesystem>

#include "core/plc1/answer_handler.h"
#include "core/plc1/reading_lines.h"

namespace zentyl {

class Conveyor;
class TNode;

struct PlcIContext {
    Conveyor& conveyor;
    // Folder of the loaded task (firmware files named without a folder are looked up there).
    std::filesystem::path task_dir;
    // The task's OPTIONS object (TARGET_TIMESHIFT), or null.
    const TNode* options = nullptr;
    // Reading lines of DEXT meters; null keeps their stored lines as they are.
    ReadingLinesMaker make_reading_lines = PlcIReadingLines;
};

}  // namespace zentyl
