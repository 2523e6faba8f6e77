// The end of a PLC-II session: what the node-list and tree surveys found goes into the List,
// Tree and Drops files of the concentrator in the task's D-L-T folder.
#include <filesystem>

#include "core/exchange/conveyor.h"
#include "core/log/run_log.h"
#include "core/model/file_io.h"
#include "core/model/node.h"
#include "core/model/text.h"
#include "core/plc1/answer_lines.h"
#include "core/plc2/answer_view.h"
#include "core/plc2/commands.h"
#include "core/plc2/network_survey.h"
#include "core/plc2/structure_files.h"

namespace zentyl {
namespace {

namespace fs = std::filesystem;

// Announces the file, then replaces it whole: a full disk or a crash leaves the old one.
void SaveFile(PlcIIContext& ctx, const fs::path& folder, const std::string& name,
              const std::vector<std::string>& lines, const std::string& announce) {
    RunLog& log = ctx.conveyor.Log();
    log.LogMessage(" ", LogInfo);
    log.LogMessage(announce + " в файл '" + name + ".'", LogInfo);
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string error;
    const fs::path path = folder / PathFromUtf8(name);
    if (!WriteFileAtomically(path, StructureFileBytes(lines), &error)) {
        log.LogMessage("Не удалось записать файл '" + PathToUtf8(path) + "': " + error, LogError);
    }
}

}  // namespace

void SaveNetworkFiles(PlcIIContext& ctx, TNode& concentrator) {
    // Without a task folder there is nowhere to put them.
    if (ctx.task_dir.empty()) return;
    const int address = PlcIIAddress(concentrator);
    // Level-0 nodes hang at the concentrator's own node. A concentrator without ADDR is
    // spoken to at the default address, so its nodes name that one; FFFF0000 is taken too.
    std::vector<std::string> roots{"FFFF" + Hex4(address)};
    const int written = concentrator.GetPropHex("ADDR", 0) & 0xFFFF;
    if (written != address) roots.push_back("FFFF" + Hex4(written));

    const NetworkFiles files = MakeNetworkFiles(ctx.lists, roots);
    const fs::path folder = ctx.task_dir / "D-L-T";
    const std::string head = ConcentratorText(address) + ", сохраняем ";
    const std::string suffix = "-" + Hex4(address) + ".txt";
    if (files.write_list) {
        SaveFile(
            ctx, folder, "List" + suffix, files.list,
            head + "список из " + IntToStr(static_cast<long long>(files.list.size())) + " узлов");
    }
    if (!files.write_tree) return;
    SaveFile(ctx, folder, "Tree" + suffix, files.tree,
             head + "дерево из " + IntToStr(static_cast<long long>(files.tree.size())) + " узлов");
    SaveFile(ctx, folder, "Drops" + suffix, files.drops,
             head + "список из " + IntToStr(static_cast<long long>(files.drops.size())) +
                 " \"отпавших\" узлов");
}

}  // namespace zentyl
