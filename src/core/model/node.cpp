/*
 * Implements the task tree: nodes own their children, point back to their parent and keep their
 * data as property lines. GetProp merges a node's own line with those its parent hands down; type
 * tests build on it, and the walks and counts build on the type tests. For a table cell,
 * GetCellText lets the column decide between a row property, the row's Ordinal and the routine
 * registered for the row's TYPE. Hence routines must be registered, and ordinals assigned by
 * CountNodesOfType, before such cells are asked for.
 */
#include "core/model/node.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "core/model/text.h"

namespace zentyl {
namespace {

// The set of types is fixed here; registration only fills in the routine, which is null until
// then.
struct CellType {
    const char* type;
    CellRoutine routine;
};

// Filled once at start-up, before any thread exists.
std::array<CellType, 3>& CellTypes() {
    static std::array<CellType, 3> types = {{
        {"PLC_I_METER", nullptr},
        {"BALANCE", nullptr},
        {"MAILBOX", nullptr},
    }};
    return types;
}

constexpr std::string_view kBinDataType = "PLC_I_METER";

}  // namespace

// A type that is not in the table is silently ignored, and a second registration replaces the
// first.
void RegisterCellRoutine(std::string_view type, CellRoutine routine) {
    for (CellType& t : CellTypes()) {
        if (EqualsNoCase(t.type, type)) t.routine = routine;
    }
}

// A null result has two meanings: with `found` true the type is a cell type whose routine is not
// attached, with `found` false it is no cell type.
CellRoutine LookupCellRoutine(std::string_view type, bool& found) {
    for (const CellType& t : CellTypes()) {
        if (EqualsNoCase(t.type, type)) {
            found = true;
            return t.routine;
        }
    }
    found = false;
    return nullptr;
}

std::string_view PropName(std::string_view line) {
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? line : line.substr(0, eq);
}

// Later "=" signs belong to the value: "A=b=c" gives "b=c".
std::string_view PropValue(std::string_view line) {
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
}

namespace {

char FoldAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Whether a line's name cannot start like `name`: both first bytes ASCII and different once
// folded. (A line that starts with "=" has an empty name, which only an empty name matches.)
// Most lines fail here, before their "=" is looked for: lookups run for every cell of a table.
bool CannotStartAs(std::string_view line, std::string_view name) {
    if (name.empty()) return false;
    if (line.empty()) return true;
    const char a = line[0], b = name[0];
    // In UTF-8 the two cases of one letter may begin with different bytes, as Cyrillic "р" (D1 80)
    // and "Р" (D0 A0) do, so a difference here proves nothing and the full comparison must decide.
    if (static_cast<unsigned char>(a) >= 0x80 || static_cast<unsigned char>(b) >= 0x80) {
        return false;
    }
    return FoldAscii(a) != FoldAscii(b);
}

template <class Lines>
int FindLine(const Lines& lines, std::string_view name) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (CannotStartAs(line, name)) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;  // a line without "=" is never found by name
        if (EqualsNoCase(line.substr(0, eq), name)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

int FindPropLine(const std::vector<std::string>& lines, std::string_view name) {
    return FindLine(lines, name);
}
int FindPropLine(const PropLines& lines, std::string_view name) {
    return FindLine(lines, name);
}

TNode::~TNode() {
    // Tear the subtree down without recursion: task files may nest deeply.
    std::vector<std::unique_ptr<TNode>> pending = std::move(children_);
    while (!pending.empty()) {
        // The node dies at the end of this pass with its children already moved to `pending`, so
        // its own destructor finds nothing to descend into.
        std::unique_ptr<TNode> n = std::move(pending.back());
        pending.pop_back();
        for (auto& c : n->children_)
            pending.push_back(std::move(c));
        n->children_.clear();
    }
}

// The returned pointer survives later growth of the owner's list, because the list holds pointers
// and the node itself never moves.
TNode* TNode::Create(TNode& owner) {
    auto node = std::make_unique<TNode>();
    node->parent_ = &owner;
    node->index_hint_ = owner.children_.size();
    owner.children_.push_back(std::move(node));
    return owner.children_.back().get();
}

int TNode::IndexOf(const TNode* child) const {
    // Walks ask for the index of every node they pass; the remembered position makes that O(1)
    // until the children are reordered.
    const std::size_t hint = child->index_hint_;
    // The hint is checked against the actual child, so a stale one costs a search but cannot give
    // a wrong index. That is why MoveChild and Detach need not update the hints of the siblings
    // they shift.
    if (hint < children_.size() && children_[hint].get() == child) return static_cast<int>(hint);
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_[i]->index_hint_ = i;
        if (children_[i].get() == child) return static_cast<int>(i);
    }
    return -1;
}

// `to` is the position after the removal: moving 0 to 2 in A B C D gives B C A D. Both must be
// valid indexes, as nothing checks them.
void TNode::MoveChild(int from, int to) {
    if (from == to) return;
    auto node = std::move(children_[static_cast<std::size_t>(from)]);
    children_.erase(children_.begin() + from);
    children_.insert(children_.begin() + to, std::move(node));
}

void TNode::ReorderChildren(const std::vector<TNode*>& order) {
    const std::size_t n = children_.size();
    if (order.size() != n) throw std::invalid_argument("ReorderChildren: not every child named");
    // The hints serve as indexes into `taken` and `children_` below, so they must first be made
    // exact.
    for (std::size_t i = 0; i < n; ++i)
        children_[i]->index_hint_ = i;
    std::vector<bool> taken(n, false);
    for (const TNode* child : order) {
        // The parent test comes before the hint is used, since only a child of this node has a
        // hint below n. With n entries, all children and none repeated, the order is a
        // permutation; until that is proven nothing is moved.
        if (child == nullptr || child->parent_ != this || taken[child->index_hint_])
            throw std::invalid_argument("ReorderChildren: not a permutation of the children");
        taken[child->index_hint_] = true;
    }
    std::vector<std::unique_ptr<TNode>> next;
    next.reserve(n);
    for (const TNode* child : order)
        next.push_back(std::move(children_[child->index_hint_]));
    children_ = std::move(next);
    for (std::size_t i = 0; i < n; ++i)
        children_[i]->index_hint_ = i;
}

void TNode::DeleteChild(TNode* child) {
    // Detach gives null for a node that is not a child here, and the reset then does nothing.
    Detach(child).reset();
}

void TNode::DeleteChildren() {
    while (!children_.empty())
        DeleteChild(children_.back().get());
}

std::unique_ptr<TNode> TNode::Detach(TNode* child) {
    const int i = IndexOf(child);
    if (i < 0) return nullptr;
    auto node = std::move(children_[static_cast<std::size_t>(i)]);
    children_.erase(children_.begin() + i);
    node->parent_ = nullptr;
    return node;
}

TNode* TNode::Adopt(std::unique_ptr<TNode> child) {
    child->parent_ = this;
    child->index_hint_ = children_.size();
    children_.push_back(std::move(child));
    return children_.back().get();
}

// The result is a view into Props and holds only while those lines stay unchanged.
FoundProp TNode::FindOwnProp(std::string_view name) const {
    const int i = FindPropLine(Props, name);
    if (i < 0) return {};
    return {Props[static_cast<std::size_t>(i)], true};
}

namespace {

// The value of the first line named prefix + name (case-insensitive), without building the
// joined name: GetProp runs for every node of every walk.
FoundProp FindPrefixedProp(const PropLines& lines, std::string_view prefix, std::string_view name) {
    for (const std::string_view line : lines) {
        // The name must end at the line's first "=": checked at its one possible place before
        // anything else, since most lines have another length.
        const std::size_t eq = prefix.size() + name.size();
        // For "CHILD." and "TYPE" the "=" must stand at index 10, so "CHILD.TYPE=BALANCE" passes
        // on to the name test while "CHILD.NAME2=x" is dropped.
        if (line.size() <= eq || line[eq] != '=' || CannotStartAs(line, prefix)) continue;
        const std::string_view key(line.data(), eq);
        if (key.find('=') != std::string_view::npos) continue;
        if (EqualsNoCase(key.substr(0, prefix.size()), prefix) &&
            EqualsNoCase(key.substr(prefix.size()), name)) {
            return {line, true};
        }
    }
    return {};
}

}  // namespace

// Looks at the direct parent only; lines of a grandparent have no effect.
InheritedProp FindInheritedProp(const TNode* parent, std::string_view name) {
    if (!parent) return {};
    return {FindPrefixedProp(parent->Props, "CHILD.", name),
            FindPrefixedProp(parent->Props, "CHILD.OVERRIDE.", name)};
}

std::string GetPropWith(const TNode& node, const InheritedProp& inherited, std::string_view name,
                        std::string_view def) {
    // Each later assignment outranks the earlier ones: default, CHILD., own line, CHILD.OVERRIDE.
    // With CHILD.COLOR=1 and an own COLOR=2 the result is 2; an added CHILD.OVERRIDE.COLOR=3 makes
    // it 3. A line that exists with an empty value counts and yields "", not the default.
    std::string_view result = def;
    if (inherited.child) result = PropValue(*inherited.child);
    if (const FoundProp line = node.FindOwnProp(name)) result = PropValue(*line);
    if (inherited.override) result = PropValue(*inherited.override);
    return std::string(result);
}

std::string TNode::GetProp(std::string_view name, std::string_view def) const {
    return GetPropWith(*this, FindInheritedProp(parent_, name), name, def);
}

int TNode::GetPropInt(std::string_view name, int def) const {
    const auto v = ParseInt32(GetProp(name, ""));
    // An unparsable value falls back to `def`, not to the next lower source of the property.
    return v ? *v : def;
}

int TNode::GetPropHex(std::string_view name, int def) const {
    const std::string text = GetProp(name, IntToHex32(def));
    std::uint64_t value = 0;
    // Any character that is no hex digit gives the default, so "0x1F" does too. Empty text skips
    // the loop and gives 0.
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return def;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit);  // wraps in 64 bits by design
    }
    // Keeps the low 32 bits and reads them as signed: "FFFFFFFF" and "1FFFFFFFF" both give -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

bool TNode::GetPropBool(std::string_view name, bool def) const {
    const std::string text = GetProp(name, "");
    // The comparison is exact: "Yes" gives the default.
    if (text == "YES") return true;
    if (text == "NO") return false;
    return def;
}

// An empty value removes the line, otherwise an existing line is replaced at its place, which
// keeps the file order. Only the node's own first line of that name is touched, so a
// CHILD.OVERRIDE. line of the parent still wins in GetProp.
void TNode::SetProp(std::string_view name, std::string_view value) {
    int i = FindPropLine(Props, name);
    if (i < 0) {
        if (value.empty()) return;
        Props.push_back(std::string(name) + "=");
        i = static_cast<int>(Props.size()) - 1;
    }
    if (value.empty()) {
        Props.erase(Props.begin() + i);
    } else {
        Props.Set(static_cast<std::size_t>(i), std::string(name) + "=" + std::string(value));
    }
}

void TNode::SetPropInt(std::string_view name, long long value) {
    SetProp(name, IntToStr(value));
}

void TNode::DeleteProp(std::string_view name) {
    const int i = FindPropLine(Props, name);
    if (i >= 0) Props.erase(Props.begin() + i);
}

namespace {
void SetLinesFromText(std::vector<std::string>& lines, std::string_view text) {
    lines = SplitLines(text);
    for (std::string& line : lines) {
        const std::string_view t = TrimView(line);
        // The trimmed view points into `line` itself, so it is copied to a new string before the
        // assignment.
        if (t.size() != line.size()) line = std::string(t);
    }
}
}  // namespace

void TNode::SetPropsText(std::string_view text) {
    std::vector<std::string> lines;
    SetLinesFromText(lines, text);
    Props = lines;
}
void TNode::SetInfoText(std::string_view text) {
    std::vector<std::string> lines;
    SetLinesFromText(lines, text);
    Info = lines;
}

void TNode::Assign(const TNode& source) {
    Props = source.Props;
    Level = source.Level;
    CellHandler = source.CellHandler;
}

// TYPE may come from the parent, so moving a node can change its type. The comparison respects
// case, unlike the lookup of cell routines.
bool TNode::IsType(std::string_view type) const {
    return GetProp("TYPE", "") == type;
}

bool TNode::HasCellHandler() const {
    bool found = false;
    LookupCellRoutine(GetProp("TYPE", ""), found);
    return found;
}

bool TNode::BindCellHandler() {
    return BindCellHandler(GetProp("TYPE", ""));
}

bool TNode::BindCellHandler(std::string_view type) {
    bool found = false;
    const CellRoutine routine = LookupCellRoutine(type, found);
    // A cell type without a routine still counts as found and sets CellHandler to null.
    if (found) CellHandler = routine;
    return found;
}

bool TNode::IsBinDataType() const {
    return EqualsNoCase(GetProp("TYPE", ""), kBinDataType);
}

std::string TNode::RenderCell(TNode& column) {
    bool found = false;
    LookupCellRoutine(GetProp("TYPE", ""), found);
    // The current TYPE only decides whether to render; the routine that runs is the one bound
    // earlier, so bind before calling this.
    if (!found || !CellHandler) return {};
    return CellHandler(*this, column);
}

// The count includes this node, and `counter` continues from the caller's value. Starting at 0, a
// matching parent with one matching child gives the child Ordinal 1 and itself 2, and returns 2.
int TNode::CountNodesOfType(std::string_view type, int& counter) {
    // Post-order without recursion: a node is numbered after its own descendants.
    struct Frame {
        TNode* node;
        std::size_t next;
    };
    int result = 0;
    std::vector<Frame> stack{{this, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.node->children_.size()) {
            // The position is advanced before the push, because growing the stack may invalidate
            // `f`.
            TNode* child = f.node->children_[f.next++].get();
            stack.push_back({child, 0});
            continue;
        }
        // Copied out first, as `f` refers to the entry that is removed next.
        TNode* n = f.node;
        stack.pop_back();
        if (n->IsType(type)) {
            ++result;
            ++counter;
            n->Ordinal = counter;
        }
    }
    return result;
}

int TNode::CountCellNodes() {
    int count = 0;
    std::vector<TNode*> stack{this};
    while (!stack.empty()) {
        TNode* n = stack.back();
        stack.pop_back();
        if (n->HasCellHandler()) ++count;
        for (auto& c : n->children_)
            stack.push_back(c.get());
    }
    return count;
}

namespace {

// The next node in pre-order after n that stays within the subtree of top (top itself excluded
// from the climb), or null.
TNode* NextPreOrder(TNode* n, const TNode* top) {
    if (n->ChildCount() > 0) return n->Child(0);
    // The climb ends at `top`, so siblings of `top` are never reached.
    while (n != top && n->Parent()) {
        TNode* p = n->Parent();
        const int i = p->IndexOf(n);
        if (i + 1 < p->ChildCount()) return p->Child(i + 1);
        n = p;
    }
    return nullptr;
}

}  // namespace

// `start` is a node that must not match; a caller passes the node itself to get the one after it,
// or null to let it match too.
template <class Match>
TNode* TNode::FindNext(Match match, WalkMode mode, const TNode* start) {
    if (this != start && match(*this)) return this;
    // This mode does not consult `start` for the children.
    if (mode == wmChildren) {
        for (auto& c : children_) {
            if (match(*c)) return c.get();
        }
        return nullptr;
    }
    // wmBranch: descendants, then the following siblings with theirs, i.e. pre-order within the
    // parent's subtree. wmTree: the same, continued through the ancestors' following siblings,
    // i.e. pre-order to the end of the whole tree.
    const TNode* top = this;
    // Let R have children A and B, and A have a1 and a2. From a1, wmBranch visits a2 and ends;
    // wmTree goes on to B. A node without a parent walks just its own subtree in both modes.
    if (parent_) {
        top = parent_;
        if (mode == wmTree) {
            while (top->parent_)
                top = top->parent_;
        }
    }
    for (TNode* n = NextPreOrder(this, top); n; n = NextPreOrder(n, top)) {
        if (n != start && match(*n)) return n;
    }
    return nullptr;
}

TNode* TNode::FindNextNodeOfType(std::string_view type, WalkMode mode, const TNode* start) {
    return FindNext([type](TNode& n) { return n.IsType(type); }, mode, start);
}

TNode* TNode::FindNextCellNode(WalkMode mode, const TNode* start) {
    return FindNext([](TNode& n) { return n.HasCellHandler(); }, mode, start);
}

void TNode::PruneEmptyNodes() {
    std::vector<TNode*> stack{this};
    while (!stack.empty()) {
        TNode* n = stack.back();
        stack.pop_back();
        // Runs backwards so that a deletion does not shift the indexes still to visit. A child
        // without Props goes with its whole subtree, even if nodes below it have properties; the
        // node the call started on stays.
        for (int i = n->ChildCount() - 1; i >= 0; --i) {
            TNode* child = n->Child(i);
            if (child->Props.empty()) {
                n->DeleteChild(child);
            } else {
                stack.push_back(child);
            }
        }
    }
}

std::string GetCellText(TNode& row, TNode& column) {
    const std::string v = column.GetProp("VALUE", "");
    if (v == "PROPERTY") {
        const std::string filter = column.GetProp("FILTER", "");
        // "----" doubles as the mark for "no such property": the row's Info lines are then tried,
        // and if they lack the name too, the cell shows the dashes.
        std::string result = row.GetProp(filter, "----");
        if (result == "----") {
            const int i = FindPropLine(row.Info, filter);
            if (i >= 0) result = std::string(PropValue(row.Info[static_cast<std::size_t>(i)]));
        }
        return result;
    }
    if (v == "NUM") return IntToStr(row.Ordinal);
    // Binding for each cell makes the routine follow the row's present TYPE.
    if (v == "BINDATA") return row.BindCellHandler() ? row.RenderCell(column) : std::string();
    return {};
}

}  // namespace zentyl
