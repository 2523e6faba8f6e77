/*
 * Converts between the text of structure files and node lists in both directions. On the way in,
 * each line goes through ParseLine, then ParentResolver works out its parents from the lines
 * above, and the result lands either in the lines or in the problems. On the way out,
 * MakeNetworkFiles turns the run lists into sorted list, tree and drops lines, and
 * StructureFileBytes encodes them. Lines must be handled in file order, because a parent is
 * defined purely by position.
 */
#include "core/plc2/structure_files.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "core/model/codepage.h"
#include "core/model/text.h"
#include "core/plc2/run_lists.h"

namespace zentyl {
namespace {

// Returns -1 for anything that is not a hexadecimal digit, which ParseLine uses to find the end of
// the ID.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A line as it stands in the file, before parents are known.
struct RawLine {
    enum State { Skip, Node, Bad } state = Skip;
    int level = 0;
    std::uint32_t id = 0;
    bool marked = false;
};

// Example: a tab, a blank and "0012ab +x" give level 1, id 0x12AB and marked, since the tail
// starts with "+".
RawLine ParseLine(std::string_view s) {
    RawLine r;
    std::size_t i = 0;
    // Blanks between the tabs are passed over without adding to the level.
    for (; i < s.size() && (s[i] == '\t' || s[i] == ' '); ++i)
        r.level += s[i] == '\t';
    const std::string_view rest = TrimView(s.substr(i));
    if (rest.empty() || rest[0] == ';' || rest[0] == '#' || StartsWith(rest, "//")) return r;
    // Bad until proven a node. The level is already set, so even a bad line keeps its place in the
    // structure.
    r.state = RawLine::Bad;
    std::size_t digits = 0;
    std::uint64_t value = 0;
    for (; digits < rest.size() && HexDigit(rest[digits]) >= 0; ++digits) {
        value = value * 16 + static_cast<std::uint64_t>(HexDigit(rest[digits]));
        // Checked after each digit, so the 64-bit value cannot overflow however long the line is.
        // Leading zeros do no harm: nine digits "000000001" still give 1.
        if (value > 0xFFFFFFFFu) return r;
    }
    if (digits == 0) return r;
    const std::string_view tail = TrimView(rest.substr(digits));
    // Rejects lines such as "12G4" or "1234 5", where something other than a mark follows the
    // digits.
    if (!tail.empty() && tail[0] != '+') return r;
    r.state = RawLine::Node;
    r.id = static_cast<std::uint32_t>(value);
    r.marked = !tail.empty();
    return r;
}

// The line's text for a message: UTF-8, visible, not endless.
std::string ShownText(std::string_view line) {
    constexpr std::size_t kMaxShown = 40;
    // Cut while still one byte per character; cutting after the conversion could split a UTF-8
    // sequence.
    std::string bytes(TrimView(line).substr(0, kMaxShown));
    for (char& c : bytes) {
        if (static_cast<unsigned char>(c) < 32) c = '.';
    }
    return Cp1251ToUtf8(bytes);
}

// A line that took part in the walk: its level, and its node when it was loaded.
struct Placed {
    int level = 0;
    bool loaded = false;
    std::uint32_t id = 0;
};

// Call Find, then Add, for each line in file order: whether a line counts as loaded depends on the
// parents Find gave. Lines that were left out must be added too.
class ParentResolver {
  public:
    ParentResolver(StructureKind kind, std::uint32_t root) : kind_(kind), root_(root) {}

    // The parents of a line at `level`; empty when none can be found.
    std::vector<std::uint32_t> Find(int level) const {
        if (level == 0) return {root_};
        std::vector<std::uint32_t> parents;
        if (kind_ == StructureKind::Tree) {
            // The nearest line above with fewer tabs: the path of open ancestors holds it.
            for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
                // Levels may jump, so a line with three tabs can hang under one with one tab. The
                // search stops at the first match even if that line was not loaded; going on would
                // tie the node to a more distant ancestor.
                if (it->level < level) {
                    if (it->loaded) parents.push_back(it->id);
                    break;
                }
            }
        } else if (const auto run = last_run_.find(level - 1); run != last_run_.end()) {
            // The block of lines one level up nearest above, nearest first.
            for (auto it = run->second.rbegin(); it != run->second.rend(); ++it) {
                // Lines left out of the block are passed over, and the rest of it still serves as
                // parents.
                if (it->loaded) parents.push_back(it->id);
            }
        }
        return parents;
    }

    void Add(const Placed& line) {
        // Closes siblings and deeper branches, which keeps the levels in path_ strictly rising.
        while (!path_.empty() && path_.back().level >= line.level)
            path_.pop_back();
        path_.push_back(line);
        // A change of level starts a new run. With lines A, B at level 0, C at level 1, E at level
        // 0 and F at level 1, C gets B and A, while F gets E alone.
        if (!runs_started_ || line.level != previous_level_) last_run_[line.level].clear();
        last_run_[line.level].push_back(line);
        runs_started_ = true;
        previous_level_ = line.level;
    }

  private:
    StructureKind kind_;
    std::uint32_t root_;
    std::vector<Placed> path_;                     // tree: open ancestors, levels rising
    std::map<int, std::vector<Placed>> last_run_;  // clusters: latest run of each level
    bool runs_started_ = false;
    int previous_level_ = 0;
};

}  // namespace

StructureFile ReadStructureFile(const std::vector<std::string>& lines, StructureKind kind,
                                std::uint32_t root) {
    StructureFile file;
    ParentResolver resolver(kind, root);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string_view text = lines[n];
        // Left in place, the byte order mark would make the first line unreadable as a node ID.
        if (n == 0 && StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
        RawLine raw = ParseLine(text);
        if (raw.state == RawLine::Skip) continue;
        // Skipped lines count too, so the number matches what a text editor shows.
        const int number = static_cast<int>(n) + 1;
        if (kind == StructureKind::List) raw.level = 0;
        if (kind == StructureKind::Clusters) raw.marked = false;
        if (raw.state == RawLine::Bad) {
            file.problems.push_back({StructureProblem::NotANodeId, number, 0, ShownText(text)});
            // Recorded as not loaded, so tree lines below it are reported as lacking a parent
            // instead of joining the wrong node.
            resolver.Add({raw.level, false, 0});
            continue;
        }
        StructureLine line{number, raw.id, raw.level, raw.marked, {}};
        if (kind != StructureKind::List) {
            line.parents = resolver.Find(raw.level);
            if (line.parents.empty()) {
                file.problems.push_back({StructureProblem::ParentMissing, number, raw.id, {}});
                // Passes the gap on: tree nodes under this line are left out in turn.
                resolver.Add({raw.level, false, raw.id});
                continue;
            }
            if (line.parents.size() > kMaxParentsPerNode) {
                // Parents come nearest first, so the furthest ones are cut. The node itself is
                // still loaded.
                line.parents.resize(kMaxParentsPerNode);
                file.problems.push_back({StructureProblem::TooManyParents, number, raw.id, {}});
            }
        }
        resolver.Add({raw.level, true, raw.id});
        file.lines.push_back(std::move(line));
    }
    return file;
}

NetworkFiles MakeNetworkFiles(const PlcIIRunLists& lists, const std::vector<std::string>& roots) {
    NetworkFiles files;
    std::unordered_set<std::string> marked;
    // IDs are trimmed and put in upper case here and below, so that marks, nodes and parents
    // compare as plain strings.
    for (const std::string& id : lists.MarkedNodes)
        marked.insert(ToUpperFold(TrimView(id)));
    const auto with_mark = [&marked](const std::string& id) {
        return marked.count(id) ? id + " +" : id;
    };
    const auto less = [](const std::string& a, const std::string& b) {
        return CompareNoCase(a, b) < 0;
    };

    std::vector<std::string> nodes;
    nodes.reserve(lists.NodeList.size());
    for (const std::string& id : lists.NodeList)
        nodes.push_back(ToUpperFold(TrimView(id)));
    std::sort(nodes.begin(), nodes.end(), less);
    // unique removes only neighbours, so it depends on the sort above.
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    files.write_list = !nodes.empty();
    for (const std::string& id : nodes)
        files.list.push_back(with_mark(id));

    files.write_tree = !lists.ParentList.empty();
    if (!files.write_tree) return files;

    // child -> parent; a later answer for the same child replaces an earlier one.
    std::map<std::string, std::string> parent_of;
    for (const std::string& entry : lists.ParentList) {
        const std::size_t eq = entry.find('=');
        const std::string child = ToUpperFold(TrimView(std::string_view(entry).substr(0, eq)));
        if (child.empty()) continue;
        // An entry without "=" stores an empty parent, which also overrides a parent given
        // earlier.
        parent_of[child] = eq == std::string::npos
                               ? ""
                               : ToUpperFold(TrimView(std::string_view(entry).substr(eq + 1)));
    }
    // Children by parent, in ascending order (the map walks children in order).
    std::map<std::string, std::vector<std::string>> children;
    std::vector<std::string> top;
    for (const auto& [child, parent] : parent_of) {
        // Roots are compared as given, so the caller must pass them trimmed and in upper case. A
        // child with an empty parent goes into neither collection and stays out of the tree.
        if (std::find(roots.begin(), roots.end(), parent) != roots.end()) {
            top.push_back(child);
        } else if (!parent.empty()) {
            children[parent].push_back(child);
        }
    }
    std::unordered_set<std::string> in_tree;
    struct Step {
        const std::string* id;
        int level;
    };
    // A depth-first walk with its own stack. The steps point into top and children, which must not
    // change while it runs.
    std::vector<Step> stack;
    // Pushed in reverse, so the smallest ID is popped first and siblings come out ascending.
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        stack.push_back({&*it, 0});
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        if (!in_tree.insert(*step.id).second) continue;
        files.tree.push_back(std::string(static_cast<std::size_t>(step.level), '\t') +
                             with_mark(*step.id));
        // A node at level 32 is still written, but nothing below it is.
        if (step.level >= kMaxTreeLevel) continue;
        if (const auto below = children.find(*step.id); below != children.end()) {
            for (auto it = below->second.rbegin(); it != below->second.rend(); ++it)
                stack.push_back({&*it, step.level + 1});
        }
    }
    // Catches nodes the walk never reached, such as two nodes naming each other as parent. A node
    // missing from NodeList is not reported here, even if it has a parent entry.
    for (const std::string& id : nodes) {
        if (!in_tree.count(id)) files.drops.push_back(with_mark(id));
    }
    return files;
}

std::string StructureFileBytes(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        AppendUtf8AsCp1251(bytes, line);
        bytes += "\r\n";
    }
    return bytes;
}

}  // namespace zentyl
