// Any bytes as a list, tree or clusters file: reading never fails, and a tree read from them,
// saved as the session saves it and read again, gives back every placed node under the same
// parent without a line left out. Input: [kind][file bytes...].
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "core/model/text.h"
#include "core/plc2/answer_view.h"
#include "core/plc2/run_lists.h"
#include "core/plc2/structure_files.h"

namespace {

using namespace zentyl;

constexpr std::uint32_t kRoot = 0xFFFF2F01;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const StructureKind kind = static_cast<StructureKind>(data[0] % 3);
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const StructureFile file = ReadStructureFile(SplitLines(bytes), kind, kRoot);
    for (const StructureLine& line : file.lines) {
        Check(line.number >= 1);
        Check(kind == StructureKind::List ? line.parents.empty() : !line.parents.empty());
        Check(line.parents.size() <= kMaxParentsPerNode);
    }
    if (kind != StructureKind::Tree) return 0;

    PlcIIRunLists lists;
    std::map<std::uint32_t, std::uint32_t> parent_of;
    for (const StructureLine& line : file.lines) {
        lists.NodeList.push_back(Hex8(line.id));
        lists.ParentList.push_back(Hex8(line.id) + "=" + Hex8(line.parents[0]));
        if (line.marked) lists.MarkedNodes.push_back(Hex8(line.id));
        parent_of[line.id] = line.parents[0];
    }
    const NetworkFiles files = MakeNetworkFiles(lists, {Hex8(kRoot)});
    const StructureFile again =
        ReadStructureFile(SplitLines(StructureFileBytes(files.tree)), StructureKind::Tree, kRoot);
    Check(again.problems.empty());
    Check(again.lines.size() == files.tree.size());
    for (const StructureLine& line : again.lines) {
        Check(line.level <= kMaxTreeLevel);
        Check(parent_of.at(line.id) == line.parents[0]);
    }
    Check(files.tree.size() + files.drops.size() == files.list.size());
    return 0;
}
