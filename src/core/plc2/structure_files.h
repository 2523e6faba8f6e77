#pragma once
// The text of the network structure files (List-, Tree-, Clusters-, Drops-XXXX.txt): one node
// ID (8 hexadecimal digits) a line, tabs in front for the tree level, " +" behind for the
// slave-configuration mark. Reading and writing here are plain text work; the loaders and the
// saving at the end of a session (network_survey.h) do the logging and the file system.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zentyl {

struct PlcIIRunLists;

enum class StructureKind { List, Tree, Clusters };

// One node line of a structure file.
struct StructureLine {
    int number = 0;  // line number in the file, from 1
    std::uint32_t id = 0;
    int level = 0;  // leading tabs
    bool marked = false;
    // The parents the file gives it (tree: one; clusters: the block one level up nearest
    // above, nearest first; list: none). Filled by ResolveParents.
    std::vector<std::uint32_t> parents;
};

// A line the load leaves out, and why.
struct StructureProblem {
    enum Kind {
        NotANodeId,     // the line is not a node ID (text holds it)
        ParentMissing,  // no line above can be its parent, or that line was left out
        TooManyParents  // a clusters node with more parents than one request carries
    };
    Kind kind = NotANodeId;
    int number = 0;
    std::uint32_t id = 0;
    std::string text;  // the line as read (UTF-8), for NotANodeId
};

struct StructureFile {
    std::vector<StructureLine> lines;
    std::vector<StructureProblem> problems;  // in line order
};

// Reads the lines of a structure file (bytes in the 8-bit code page). Blank lines, lines of
// tabs and blanks, and comment lines (first visible character ";" or "#", or "//") are skipped
// without a word. Blanks around the ID and before the mark do not matter; a mark ("+", with or
// without a blank before it) ends the line's meaning, whatever follows. Anything else that is
// not a node ID of at most 32 bits is a problem of its line. Tree and cluster lines get their
// parents (`root` stands for the concentrator at level 0); a line whose parent line is missing
// or was left out is left out too, so a node is connected only where the file puts it.
StructureFile ReadStructureFile(const std::vector<std::string>& lines, StructureKind kind,
                                std::uint32_t root);

// The most parents one SET_P_LIST request carries (its payload is at most 255 bytes).
inline constexpr std::size_t kMaxParentsPerNode = 62;

// The three files a session leaves, as lines without line ends.
struct NetworkFiles {
    bool write_list = false;  // NodeList was not empty
    bool write_tree = false;  // ParentList was not empty (then Drops is written too)
    std::vector<std::string> list;
    std::vector<std::string> tree;
    std::vector<std::string> drops;
};

// The deepest tree level written; deeper nodes, and nodes without a path to a root, are
// dropped from the tree.
inline constexpr int kMaxTreeLevel = 32;

// List: NodeList sorted, marked nodes with " +". Tree: from ParentList ("child=parent" or the
// child alone), the nodes whose parent is one of `roots` at level 0 and every child right under
// its parent, one tab deeper, siblings in ascending order; marked with " +". Drops: the
// NodeList lines that are not in the tree, sorted. A node listed or answered twice appears
// once (its last parent answer counts).
NetworkFiles MakeNetworkFiles(const PlcIIRunLists& lists, const std::vector<std::string>& roots);

// Lines joined with CR LF after each, in the 8-bit code page: the file's bytes.
std::string StructureFileBytes(const std::vector<std::string>& lines);

}  // namespace zentyl
