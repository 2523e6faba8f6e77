// Loading a network structure into a concentrator: a list, tree or clusters file becomes
// registrations (SET_ADD_NODE), links to parents (SET_PARENT, SET_P_LIST) and
// slave-configuration marks (SET_SL_CONFIG), queued for the command phase.
#include <algorithm>
#include <filesystem>

#include "core/exchange/conveyor.h"
#include "core/exchange/hex.h"
#include "core/log/run_log.h"
#include "core/model/node.h"
#include "core/model/text.h"
#include "core/plc1/answer_lines.h"
#include "core/plc1/command_file.h"
#include "core/plc2/answer_handler.h"
#include "core/plc2/answer_view.h"
#include "core/plc2/network_survey.h"
#include "core/plc2/plc2_names.h"
#include "core/plc2/queue.h"
#include "core/plc2/structure_files.h"

namespace zentyl {
namespace {

namespace fs = std::filesystem;

// How one RUN name is loaded; BuildStructureLoad picks the row and hands it to LoadPath and
// QueueLoad.
struct StructureLoad {
    std::string_view run;
    StructureKind kind;
    bool connect;              // list files: link every node to the concentrator
    const char* file_prefix;   // default file name: prefix + address + ".txt"
    bool in_structure_folder;  // default place D-L-T (else the task folder)
    const char* announce;
};

constexpr StructureLoad kLoads[] = {
    {"REGISTER_NODE_LIST", StructureKind::List, false, "List-", true,
     "список узлов будет загружен"},
    {"CONNECT_NODE_LIST", StructureKind::List, true, "List-", true, "список узлов будет загружен"},
    {"CONNECT_NODE_TREE", StructureKind::Tree, true, "Tree-", true,
     "структура сети будет загружена"},
    {"CONNECT_NODE_CLUSTERS", StructureKind::Clusters, true, "Clusters-", false,
     "кластерная структура сети будет загружена"},
};

// Warnings past this many in one file are only counted: a wrong file must not flood the
// protocol.
constexpr std::size_t kMaxWarnings = 20;

// FILE, or the default name; a name without a folder is taken in the default place, a
// relative folder in the task folder.
fs::path LoadPath(const PlcIIContext& ctx, const TNode& command, const StructureLoad& load,
                  std::uint16_t address) {
    const fs::path place = load.in_structure_folder ? ctx.task_dir / "D-L-T" : ctx.task_dir;
    const fs::path given = CommandFilePath(fs::path(), command);
    // For address 0x0012 a tree load looks for "Tree-0012.txt".
    if (given.empty()) return place / (load.file_prefix + Hex4(address) + ".txt");
    if (!given.has_parent_path()) return place / given;
    // "in/a.txt" is taken from the task folder even for loads whose default place is D-L-T, and an
    // absolute path is used unchanged.
    return given.is_relative() ? ctx.task_dir / given : given;
}

std::string ProblemText(const StructureProblem& p) {
    const std::string line = "строка " + IntToStr(p.number) + ": ";
    switch (p.kind) {
        case StructureProblem::NotANodeId:
            return line + "'" + p.text + "' не является идентификатором узла, строка пропущена.";
        case StructureProblem::ParentMissing:
            return line + "для узла " + Hex8(p.id) +
                   " не найден родительский узел, строка пропущена.";
        case StructureProblem::TooManyParents:
            return line + "у узла " + Hex8(p.id) + " более " + IntToStr(kMaxParentsPerNode) +
                   " родительских узлов, загружены первые " + IntToStr(kMaxParentsPerNode) + ".";
    }
    // Each kind returns inside the switch; this covers only a value outside the enum.
    return line;
}

void WarnProblems(PlcIIContext& ctx, const fs::path& path,
                  const std::vector<StructureProblem>& problems) {
    RunLog& log = ctx.conveyor.Log();
    const std::string file = "Файл '" + PathToUtf8(path) + "'";
    for (std::size_t i = 0; i < problems.size() && i < kMaxWarnings; ++i)
        log.LogMessage(file + ", " + ProblemText(problems[i]), LogWarning);
    // With 25 problems, 20 are logged one by one and this line reports the other 5.
    if (problems.size() > kMaxWarnings) {
        log.LogMessage(file + ": ещё " +
                           IntToStr(static_cast<long long>(problems.size() - kMaxWarnings)) +
                           " предупреждений не показано.",
                       LogWarning);
    }
}

// Turns each structure step into one queued frame whose payload is a row of 4-byte IDs, the node
// itself first. It holds references to the context and the command, so both must outlive it.
class LoadQueue {
  public:
    LoadQueue(PlcIIContext& ctx, TNode& command, std::uint16_t address, int timeout_ms)
        : ctx_(ctx), command_(command), address_(address), timeout_ms_(timeout_ms) {}

    void AddNode(std::uint32_t id) { Send(HandlePlcIIAnswer, plc2::kSetAddNode, {id}); }
    void SetParent(std::uint32_t id, std::uint32_t parent) {
        Send(HandleSetParentAnswer, plc2::kSetParent, {id, parent});
    }
    // The node and 62 parents make 63 * 4 = 252 bytes, and one more parent would pass the 255-byte
    // limit. The caller must pass a list already cut to kMaxParentsPerNode, as ReadStructureFile
    // does.
    void SetParents(std::uint32_t id, const std::vector<std::uint32_t>& parents) {
        std::vector<std::uint32_t> ids{id};
        ids.insert(ids.end(), parents.begin(), parents.end());
        Send(HandleSetParentListAnswer, plc2::kSetPList, ids);
    }
    // The trailing byte 1 follows the node ID in the payload.
    void Mark(std::uint32_t id) { Send(HandlePlcIIAnswer, plc2::kSetSlConfig, {id}, 1); }

  private:
    // A value of -1 means no extra byte; otherwise it is cut to one byte and put after the IDs.
    void Send(PlcIIHandler handler, std::uint8_t code, const std::vector<std::uint32_t>& ids,
              int value = -1) {
        std::vector<std::uint8_t> data(ids.size() * 4);
        for (std::size_t i = 0; i < ids.size(); ++i)
            PutId(&data[i * 4], ids[i]);
        if (value >= 0) data.push_back(static_cast<std::uint8_t>(value));
        QueuePlcIIFrame(ctx_, &command_, handler, address_, code, data.data(),
                        static_cast<int>(data.size()), timeout_ms_);
    }

    PlcIIContext& ctx_;
    TNode& command_;
    std::uint16_t address_;
    int timeout_ms_;
};

// Queues requests in file order, each node's registration before its link. Since parents stand
// above their children in the file, a parent's registration is queued before any link to it. Marks
// follow after all nodes.
void QueueLoad(PlcIIContext& ctx, TNode& command, const StructureLoad& load,
               const StructureFile& file, std::uint16_t address, int timeout_ms) {
    LoadQueue queue(ctx, command, address, timeout_ms);
    // The shared run list, not a copy: MakeNetworkFiles later reads it to put " +" behind nodes in
    // the saved files.
    std::vector<std::string>& marked = ctx.lists.MarkedNodes;
    if (load.kind != StructureKind::Clusters) {
        // The marks of the file replace those gathered so far.
        marked.clear();
        for (const StructureLine& line : file.lines) {
            const std::string name = Hex8(line.id);
            // A node marked on two lines is kept once, so it gets a single SET_SL_CONFIG, although
            // each of its lines still queues a registration.
            if (line.marked && std::find(marked.begin(), marked.end(), name) == marked.end())
                marked.push_back(name);
        }
    }
    // The concentrator's own node ID has FFFF in the upper half and the address in the lower:
    // address 0x0012 gives 0xFFFF0012. It must equal the root given to ReadStructureFile.
    const std::uint32_t root = 0xFFFF0000u | address;
    for (const StructureLine& line : file.lines) {
        queue.AddNode(line.id);
        if (load.kind == StructureKind::Clusters) {
            queue.SetParents(line.id, line.parents);
        } else if (load.kind == StructureKind::Tree) {
            // ReadStructureFile leaves out tree lines without a parent, so front() has an element;
            // at level 0 it is the root.
            queue.SetParent(line.id, line.parents.front());
        } else if (load.connect) {
            // List lines carry no parents, so the link goes straight to the concentrator.
            // REGISTER_NODE_LIST has connect off and stops at the registration.
            queue.SetParent(line.id, root);
        }
    }
    // A clusters load leaves MarkedNodes as it was, so marks from elsewhere may still be in it and
    // must not be sent here.
    if (load.kind == StructureKind::Clusters) return;
    for (const std::string& name : marked)
        queue.Mark(static_cast<std::uint32_t>(HexToInt(name)));
}

}  // namespace

// The result tells whether the RUN name belongs to this loader, not whether the load worked: true
// also comes back when the file cannot be read. On false nothing has been logged or queued.
bool BuildStructureLoad(PlcIIContext& ctx, TNode&, TNode& command, std::uint16_t address,
                        int timeout_ms) {
    const std::string run = command.GetProp("RUN", "");
    // The match is exact, including case; a command without RUN gives an empty string and matches
    // no row.
    const auto load = std::find_if(std::begin(kLoads), std::end(kLoads),
                                   [&](const StructureLoad& l) { return l.run == run; });
    if (load == std::end(kLoads)) return false;
    const fs::path path = LoadPath(ctx, command, *load, address);
    RunLog& log = ctx.conveyor.Log();
    log.LogMessage(" ", LogInfo);
    log.LogMessage(ConcentratorText(address) + ", " + load->announce + " из файла ''" +
                       PathToUtf8(path) + ".'",
                   LogInfo);
    // Read before anything is queued or changed, so a failed read leaves MarkedNodes as it was.
    const auto lines = ReadFileLines(path);
    if (!lines) {
        // Only this command is given up; the other commands of the concentrator go on.
        log.LogMessage(FileNotFoundText(path), LogError);
        return true;
    }
    const StructureFile file = ReadStructureFile(*lines, load->kind, 0xFFFF0000u | address);
    // Problems do not stop the load: the lines that could be read are still queued.
    WarnProblems(ctx, path, file.problems);
    QueueLoad(ctx, command, *load, file, address, timeout_ms);
    return true;
}

}  // namespace zentyl
