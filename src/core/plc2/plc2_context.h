#pragma once
// What the PLC-II request builders and answer handlers work with during one concentrator's
// exchange. It outlives every request it queues: the handlers reach it through the requests.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/plc2/run_keys.h"
#include "core/plc2/run_lists.h"

namespace zentyl {

class Conveyor;
class TNode;
class Ui;
struct RequestRecord;

struct PlcIIContext {
    Conveyor& conveyor;
    PlcIIRunLists& lists;
    // Folder of the loaded task: files named without a folder, or with a relative one, are
    // looked up there.
    std::filesystem::path task_dir{};
    // The task's OPTIONS object (TARGET_TIMESHIFT, KEEP_INFO), or null.
    const TNode* options = nullptr;
    // Lines of the task folder's Info.txt, or null.
    const std::vector<std::string>* info_entries = nullptr;
    // Keys held when the run was started: Shift loads the mailbox requests, Ctrl reads only
    // the answers still missing, M gives new mailboxes a monthly energy segment.
    RunKeys keys{};
    // A whole line-signal capture has arrived: the window caption and the samples. Empty:
    // the capture is only kept in the run lists.
    std::function<void(const std::string& caption, const SignalCapture& samples)> show_signal{};
    // Shows the hourglass during a WAIT pause; null: no cursor to show.
    Ui* ui = nullptr;
};

// An answer handler of the PLC-II protocol; bound to the context when its request is queued.
using PlcIIHandler = void (*)(PlcIIContext& ctx, RequestRecord& record);

}  // namespace zentyl
