#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/prop_lines.h"

namespace zentyl {

class TNode;

// A property line looked up by name: its text when found. Compares equal to nullptr when not.
struct FoundProp {
    std::string_view line;
    bool found = false;

    explicit operator bool() const { return found; }
    std::string_view operator*() const { return line; }
    friend bool operator==(const FoundProp& p, std::nullptr_t) { return !p.found; }
};

// A node type's cell routine: (row node, column node) -> the cell's text.
using CellRoutine = std::string (*)(TNode& row, TNode& column);

enum WalkMode { wmTree = 0, wmBranch = 1, wmChildren = 2 };

// One object of a task tree. All of its data are text properties in file order; the node owns
// its children and knows its parent.
class TNode {
  public:
    TNode() = default;
    ~TNode();
    TNode(const TNode&) = delete;
    TNode& operator=(const TNode&) = delete;

    // A new node appended after the owner's existing children.
    static TNode* Create(TNode& owner);
    static std::unique_ptr<TNode> CreateRoot() { return std::make_unique<TNode>(); }

    PropLines Props;  // NAME=VALUE lines; a line without "=" is kept but never found
    PropLines Info;   // lines attached from outside the task file; never written
    int Level = 0;
    int Ordinal = 0;
    CellRoutine CellHandler = nullptr;

    // Tree structure.
    TNode* Parent() const { return parent_; }
    int ChildCount() const { return static_cast<int>(children_.size()); }
    TNode* Child(int index) const { return children_[static_cast<std::size_t>(index)].get(); }
    int IndexOf(const TNode* child) const;
    void MoveChild(int from, int to);
    // Puts the children into the given order, which must name every child exactly once
    // (std::invalid_argument otherwise, with the children untouched).
    void ReorderChildren(const std::vector<TNode*>& order);
    // Destroys the child with its subtree.
    void DeleteChild(TNode* child);
    void DeleteChildren();
    // Takes the child out of this node, handing ownership to the caller.
    std::unique_ptr<TNode> Detach(TNode* child);
    // Appends a detached node as the last child.
    TNode* Adopt(std::unique_ptr<TNode> child);

    // Properties, with inheritance from the parent's CHILD. and CHILD.OVERRIDE. lines.
    std::string GetProp(std::string_view name, std::string_view def) const;
    int GetPropInt(std::string_view name, int def) const;
    int GetPropHex(std::string_view name, int def) const;
    bool GetPropBool(std::string_view name, bool def) const;
    void SetProp(std::string_view name, std::string_view value);
    void SetPropInt(std::string_view name, long long value);
    void DeleteProp(std::string_view name);
    void SetPropsText(std::string_view text);
    void SetInfoText(std::string_view text);
    // The node's own line of that name (no inheritance), or none (== nullptr).
    FoundProp FindOwnProp(std::string_view name) const;

    // Copies Props, Level and CellHandler (not Info, Ordinal or children).
    void Assign(const TNode& source);

    bool IsType(std::string_view type) const;
    bool HasCellHandler() const;
    // Looks the TYPE's cell routine up and keeps it in CellHandler for RenderCell; false when the
    // type has none (CellHandler is then left as it was).
    bool BindCellHandler();
    // The same for a TYPE already read by the caller.
    bool BindCellHandler(std::string_view type);
    bool IsBinDataType() const;
    std::string RenderCell(TNode& column);

    int CountNodesOfType(std::string_view type, int& counter);
    int CountCellNodes();
    TNode* FindNextNodeOfType(std::string_view type, WalkMode mode, const TNode* start);
    TNode* FindNextCellNode(WalkMode mode, const TNode* start);
    void PruneEmptyNodes();

  private:
    template <class Match>
    TNode* FindNext(Match match, WalkMode mode, const TNode* start);

    TNode* parent_ = nullptr;
    mutable std::size_t index_hint_ = 0;
    std::vector<std::unique_ptr<TNode>> children_;
};

// Looks a property line up by name in a list of lines: the first line whose text before its
// first "=" matches (case-insensitive). Returns the line's index or -1.
int FindPropLine(const std::vector<std::string>& lines, std::string_view name);
int FindPropLine(const PropLines& lines, std::string_view name);
// The value part of a NAME=VALUE line (empty when there is no "=").
std::string_view PropValue(std::string_view line);
std::string_view PropName(std::string_view line);

// What a parent hands its children for one property name: its CHILD.<name> and
// CHILD.OVERRIDE.<name> lines (none when it has none, or there is no parent). A child's GetProp
// is these with the child's own line between them; code that reads the same name of many
// children of one parent looks the parent's lines up once.
struct InheritedProp {
    FoundProp child;
    FoundProp override;
};
InheritedProp FindInheritedProp(const TNode* parent, std::string_view name);
// GetProp of `node` with its parent's lines already found (valid while they are unchanged).
std::string GetPropWith(const TNode& node, const InheritedProp& inherited, std::string_view name,
                        std::string_view def);

// The node-to-cell lookup used for every table cell.
std::string GetCellText(TNode& row, TNode& column);

// The node types that have a cell routine (PLC_I_METER, BALANCE, MAILBOX). The table attaches
// the routines at start-up; a type without an attached routine renders empty cells.
void RegisterCellRoutine(std::string_view type, CellRoutine routine);
// The routine registered for a TYPE (case-insensitive), or null; `found` tells whether the type
// is one of the cell types at all.
CellRoutine LookupCellRoutine(std::string_view type, bool& found);

}  // namespace zentyl
