/*
 * Checks the TNode tree: properties held as NAME=value lines, the cell text made from them, and
 * the walks that count and find nodes. A node can take a property from its parent, so many tests
 * build a small tree with Add and ask the children. Counting also numbers the nodes it finds, and
 * a cell can show that number. The last tests cover changes to the tree itself: pruning, copying,
 * reordering and very deep chains.
 */
#include "core/model/node.h"

#include <gtest/gtest.h>

namespace zentyl {
namespace {

// Level is only stored here; the node's place comes from the parent, so callers pass a level that
// fits the depth. The returned pointer is good only as long as the tree lives.
TNode* Add(TNode& parent, std::string_view text, int level = 1) {
    TNode* n = TNode::Create(parent);
    n->SetPropsText(text);
    n->Level = level;
    return n;
}

TEST(NodeProps, InheritanceFromChildAndOverrideEntries) {
    auto root = TNode::CreateRoot();
    TNode* ctr = Add(*root, "TYPE=PLC_I_CONCENTRATOR\nCHILD.TYPE=PLC_I_METER");
    TNode* plain = Add(*ctr, "ADDR=1", 2);
    TNode* own = Add(*ctr, "TYPE=OTHER", 2);
    TNode* grandchild = Add(*plain, "ADDR=2", 3);
    // The node has no TYPE of its own, so the parent's CHILD.TYPE answers. Its own child gets the
    // default, because only the direct parent is asked and that one has no CHILD entry.
    EXPECT_EQ(plain->GetProp("TYPE", "x"), "PLC_I_METER");
    EXPECT_EQ(own->GetProp("TYPE", "x"), "OTHER");
    EXPECT_EQ(grandchild->GetProp("TYPE", "x"), "x");

    // An OVERRIDE entry beats even a TYPE the child states itself, but it too reaches one level
    // only.
    ctr->SetProp("CHILD.OVERRIDE.TYPE", "PLC_I_METER");
    EXPECT_EQ(own->GetProp("TYPE", "x"), "PLC_I_METER");
    EXPECT_EQ(grandchild->GetProp("TYPE", "x"), "x");
}

TEST(NodeProps, EmptyValueAndConversions) {
    TNode n;
    n.SetPropsText(
        "ADDR=\nFLAG=Yes\nON=YES\nOFF=NO\nHEX=ff\nBAD=0x1F\nGAP=1 2\nNUM=-42\nBIG=99999999999");
    // A present but empty value is not a missing one. As text it is "", as a decimal number it
    // gives the default 7, and as hex it gives 0.
    EXPECT_EQ(n.GetProp("ADDR", "d"), "");
    EXPECT_EQ(n.GetPropInt("ADDR", 7), 7);
    EXPECT_EQ(n.GetPropHex("ADDR", 7), 0);
    EXPECT_EQ(n.GetPropHex("MISSING", -1), -1);
    EXPECT_EQ(n.GetPropHex("HEX", -1), 255);
    // Hex takes bare digits only: the "0x" prefix, like the blank in "1 2", makes the whole value
    // invalid and gives the default.
    EXPECT_EQ(n.GetPropHex("BAD", -1), -1);
    EXPECT_EQ(n.GetPropHex("GAP", 3), 3);
    EXPECT_EQ(n.GetPropInt("NUM", 0), -42);
    // 99999999999 does not fit in 32 bits, so the default is returned rather than a cut number.
    EXPECT_EQ(n.GetPropInt("BIG", 5), 5);
    EXPECT_TRUE(n.GetPropBool("ON", false));
    EXPECT_FALSE(n.GetPropBool("OFF", true));
    // Only the exact words YES and NO count. "Yes" is neither, so the default comes back both
    // times.
    EXPECT_TRUE(n.GetPropBool("FLAG", true));
    EXPECT_FALSE(n.GetPropBool("FLAG", false));
}

TEST(NodeProps, HexKeepsTheLow32BitsSigned) {
    TNode n;
    n.SetPropsText("A=FFFFFFFF\nB=1FFFFFFFF\nC=7FFFFFFF");
    EXPECT_EQ(n.GetPropHex("A", 0), -1);
    // 1FFFFFFFF needs 33 bits. The top one is dropped, and the FFFFFFFF that is left reads as -1
    // in a signed 32-bit number.
    EXPECT_EQ(n.GetPropHex("B", 0), -1);
    EXPECT_EQ(n.GetPropHex("C", 0), 0x7FFFFFFF);
}

TEST(NodeProps, SetPropKeepsPositionAppendsAndRemoves) {
    TNode n;
    n.SetPropsText("X=1\nY=2\na=3\nZ=4");
    // The name is found in any case and the line stays at index 2, but it takes the new spelling:
    // "a=3" becomes "A=5".
    n.SetProp("A", "5");
    EXPECT_EQ(n.Props[2], "A=5");
    n.SetProp("NEW", "5");
    EXPECT_EQ(n.Props.back(), "NEW=5");
    // Setting an empty value removes the line. Four lines plus NEW less X leave four, and removing
    // an absent name changes nothing.
    n.SetProp("x", "");
    EXPECT_EQ(n.Props.front(), "Y=2");
    n.SetProp("absent", "");
    EXPECT_EQ(n.Props.size(), 4u);
}

TEST(NodeProps, NamesMatchInAnyCaseLatinAndCyrillic) {
    TNode n;
    n.SetPropsText("ADDR=5\nУЛИЦА=Ленина\nno equals sign\nFILTER=a=b");
    EXPECT_EQ(n.GetProp("addr", ""), "5");
    EXPECT_EQ(n.GetProp("улица", ""), "Ленина");
    // A line without "=" has no name, so asking for its whole text gives the default.
    EXPECT_EQ(n.GetProp("no equals sign", "d"), "d");
    EXPECT_EQ(n.GetProp("FILTER", ""), "a=b");
}

TEST(NodeProps, SetPropsTextSplitsAndTrims) {
    TNode n;
    n.SetPropsText("  A=1 \r\n\r\n\tB=2\rC=3\n");
    // CR LF counts as one break and a lone CR as another. The blank line in the middle stays as an
    // empty entry, while the break at the end adds none.
    EXPECT_EQ(n.Props, (std::vector<std::string>{"A=1", "", "B=2", "C=3"}));
    n.SetPropsText("");
    EXPECT_TRUE(n.Props.empty());
}

TEST(NodeTypes, IsTypeIsExactButCellTypesIgnoreCase) {
    TNode meter;
    meter.SetPropsText("TYPE=PLC_I_METER");
    EXPECT_FALSE(meter.IsType("plc_i_meter"));
    EXPECT_TRUE(meter.IsType("PLC_I_METER"));
    TNode lower;
    lower.SetPropsText("TYPE=plc_i_meter");
    EXPECT_TRUE(lower.HasCellHandler());
    EXPECT_TRUE(lower.IsBinDataType());
    TNode other;
    other.SetPropsText("TYPE=COLUMN");
    EXPECT_FALSE(other.HasCellHandler());
}

// A routine that the library cannot know, so a test can tell by its address whether the node's
// handler was replaced.
std::string SentinelCell(TNode&, TNode&) {
    return "sentinel";
}

// Asking leaves the node as it was; the table binds the routine before it renders a cell.
TEST(NodeTypes, HasCellHandlerOnlyAsksAndBindCellHandlerKeepsTheRoutine) {
    TNode meter;
    meter.SetPropsText("TYPE=PLC_I_METER");
    meter.CellHandler = SentinelCell;
    ASSERT_TRUE(meter.HasCellHandler());
    EXPECT_EQ(meter.CellHandler, SentinelCell) << "asking changed the node";
    EXPECT_TRUE(meter.BindCellHandler());
    EXPECT_NE(meter.CellHandler, SentinelCell);
    TNode column;
    column.SetPropsText("TYPE=COLUMN");
    column.CellHandler = SentinelCell;
    // A type without a cell routine must leave the present handler alone instead of clearing it.
    EXPECT_FALSE(column.BindCellHandler());
    EXPECT_EQ(column.CellHandler, SentinelCell);
}

TEST(NodeCells, PropertyColumnFallsBackToInfoThenDashes) {
    TNode row, col;
    row.SetPropsText("ADDR=0001A2B3");
    row.SetInfoText("STREET=Lenina\nFLAT=5");
    col.SetPropsText("TYPE=COLUMN\nVALUE=PROPERTY\nFILTER=FLAT");
    // FILTER names the property to show. The row's own properties have no FLAT, so its info text
    // answers with 5; a name found in neither gives the dashes.
    EXPECT_EQ(GetCellText(row, col), "5");
    col.SetProp("FILTER", "ADDR");
    EXPECT_EQ(GetCellText(row, col), "0001A2B3");
    col.SetProp("FILTER", "NONE");
    EXPECT_EQ(GetCellText(row, col), "----");
    row.Ordinal = 17;
    col.SetProp("VALUE", "NUM");
    EXPECT_EQ(GetCellText(row, col), "17");
    // The kind of column is matched in exact case: "num" is unknown and gives an empty cell, not
    // the dashes.
    col.SetProp("VALUE", "num");
    EXPECT_EQ(GetCellText(row, col), "");
}

// Two concentrators with three meters. m1 and m2 are meters only through CHILD.TYPE of c1, while
// m3 states its type itself, so each walk has to handle both ways. The raw pointers belong to the
// tree under root.
struct SmallNetwork {
    std::unique_ptr<TNode> root = TNode::CreateRoot();
    TNode *c1, *c2, *m1, *m2, *m3;
    SmallNetwork() {
        c1 = Add(*root, "TYPE=PLC_I_CONCENTRATOR\nCHILD.TYPE=PLC_I_METER");
        m1 = Add(*c1, "ADDR=1", 2);
        m2 = Add(*c1, "ADDR=2", 2);
        c2 = Add(*root, "TYPE=PLC_I_CONCENTRATOR");
        m3 = Add(*c2, "TYPE=PLC_I_METER\nADDR=3", 2);
    }
};

TEST(NodeWalks, CountNumbersTopToBottom) {
    SmallNetwork net;
    int counter = 0;
    // The counter is passed by reference and runs on through the walk; each match gets its value
    // as Ordinal, here 1 to 3 across both concentrators.
    EXPECT_EQ(net.root->CountNodesOfType("PLC_I_METER", counter), 3);
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(net.m1->Ordinal, 1);
    EXPECT_EQ(net.m2->Ordinal, 2);
    EXPECT_EQ(net.m3->Ordinal, 3);
    EXPECT_EQ(net.root->CountCellNodes(), 3);
}

TEST(NodeWalks, TreeEnumerationVisitsEachInFileOrder) {
    SmallNetwork net;
    std::vector<TNode*> seen;
    // Each found node starts the next search and is also passed as the place to go on from, so it
    // is not found again. Null ends the loop.
    for (TNode* n = net.root->FindNextNodeOfType("PLC_I_METER", wmTree, net.root.get()); n;
         n = n->FindNextNodeOfType("PLC_I_METER", wmTree, n)) {
        seen.push_back(n);
    }
    EXPECT_EQ(seen, (std::vector<TNode*>{net.m1, net.m2, net.m3}));
}

TEST(NodeWalks, BranchStaysBelowTheParentAndChildrenOnlyLooksOneLevel) {
    SmallNetwork net;
    // From m2 the branch walk reaches no further than c1's subtree.
    EXPECT_EQ(net.m2->FindNextNodeOfType("PLC_I_METER", wmBranch, net.m2), nullptr);
    EXPECT_EQ(net.m2->FindNextNodeOfType("PLC_I_METER", wmTree, net.m2), net.m3);
    EXPECT_EQ(net.c1->FindNextNodeOfType("PLC_I_METER", wmBranch, nullptr), net.m1);
    // A branch walk is bounded by the parent of the node it starts from. For c1 that is the root,
    // so it can go on to c2, whereas m2 is held inside c1.
    EXPECT_EQ(net.c1->FindNextNodeOfType("PLC_I_CONCENTRATOR", wmBranch, net.c1), net.c2);
    EXPECT_EQ(net.root->FindNextNodeOfType("PLC_I_METER", wmChildren, net.root.get()), nullptr);
    EXPECT_EQ(net.root->FindNextNodeOfType("PLC_I_CONCENTRATOR", wmChildren, net.root.get()),
              net.c1);
    EXPECT_EQ(net.root->FindNextCellNode(wmTree, net.root.get()), net.m1);
}

TEST(NodeTree, PruneRemovesEmptyNodesWithTheirChildren) {
    auto root = TNode::CreateRoot();
    // This node has no properties, so it goes together with its child, although the child has
    // some. The pointer must not be used after the pruning.
    TNode* empty = TNode::Create(*root);
    Add(*empty, "A=1", 2);
    TNode* kept = Add(*root, "B=2");
    TNode::Create(*kept);
    root->PruneEmptyNodes();
    ASSERT_EQ(root->ChildCount(), 1);
    EXPECT_EQ(root->Child(0), kept);
    EXPECT_EQ(kept->ChildCount(), 0);
}

TEST(NodeTree, DeepChainsDoNotExhaustTheStack) {
    auto root = TNode::CreateRoot();
    TNode* n = root.get();
    // A walk that called itself for each level would need 200000 nested calls here. Turning the
    // last node into LEAF leaves 199999 nodes of type X and puts the one searched for at the very
    // bottom.
    for (int i = 0; i < 200000; ++i)
        n = Add(*n, "TYPE=X", i + 1);
    n->SetProp("TYPE", "LEAF");
    int counter = 0;
    EXPECT_EQ(root->CountNodesOfType("X", counter), 199999);
    EXPECT_EQ(root->FindNextNodeOfType("LEAF", wmTree, root.get()), n);
    root.reset();  // destruction is iterative too
}

TEST(NodeTree, AssignCopiesPropsLevelAndHandlerOnly) {
    TNode src, dst;
    src.SetPropsText("A=1");
    src.SetInfoText("I=1");
    src.Level = 3;
    src.Ordinal = 9;
    dst.Assign(src);
    EXPECT_EQ(dst.Props, src.Props);
    EXPECT_EQ(dst.Level, 3);
    // Info and Ordinal belong to the single node, so the copy keeps its own empty info and number
    // 0.
    EXPECT_TRUE(dst.Info.empty());
    EXPECT_EQ(dst.Ordinal, 0);
}

TEST(NodeTree, ReorderChildrenTakesAPermutationAndRefusesAnythingElse) {
    auto root = TNode::CreateRoot();
    TNode* a = Add(*root, "N=a");
    TNode* b = Add(*root, "N=b");
    TNode* c = Add(*root, "N=c");
    auto other = TNode::CreateRoot();
    TNode* stranger = Add(*other, "N=x");
    const auto names = [&] {
        std::string out;
        for (int i = 0; i < root->ChildCount(); ++i)
            out += root->Child(i)->GetProp("N", "?");
        return out;
    };
    root->ReorderChildren({c, a, b});
    EXPECT_EQ(names(), "cab");
    EXPECT_EQ(root->IndexOf(b), 2);
    EXPECT_EQ(b->Parent(), root.get());

    // In turn: a child left out, one given twice at the right length, a node of another tree, a
    // null, and one too many. The length alone would not catch the middle three.
    const std::vector<std::vector<TNode*>> refused = {
        {a, b}, {a, a, b}, {a, b, stranger}, {a, b, nullptr}, {a, b, c, c}};
    for (const auto& order : refused) {
        EXPECT_THROW(root->ReorderChildren(order), std::invalid_argument);
        // The list is checked before a child is moved, so a refused call leaves the order from the
        // last good one.
        EXPECT_EQ(names(), "cab");
    }
}

}  // namespace
}  // namespace zentyl
