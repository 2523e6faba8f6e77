#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/model/node.h"
#include "core/table/sibling_prop.h"

namespace zentyl {
namespace {

// Every name of every child reads as GetProp reads it: case folded (ASCII and Cyrillic), names
// that share length and end characters with another, a long name, an empty name, lines without
// "=", and the parent's CHILD. and CHILD.OVERRIDE. lines, with the parent changing between rows.
TEST(SiblingProps, SameAsGetProp) {
    auto root = std::make_unique<TNode>();
    const std::vector<std::string> parents = {
        "TYPE=C\nCHILD.TYPE=PLC_I_METER\nCHILD.OVERRIDE.Ov=7\nchild.group=G1",
        "TYPE=C\nCHILD.OVERRIDE.TYPE=BALANCE\nCHILD.АДРЕС=из родителя",
        "TYPE=C",
    };
    const std::vector<std::string> children = {
        "ADDR=1\nFLAT=2\nBINDATA=8201",
        "type=MAILBOX\nov=5\nGroup=G2\nGROUP=second",
        "адрес=малыми\nA_NAME_LONGER_THAN_SIXTEEN=long\na_name_longer_than_sixteen=second",
        "no equals sign\n=empty name\nOV\nTYPE==two",
        "Адрес=Ё\nAdDr=mixed\nBINDAT=short\nBINDATAX=long\nTAPE=same ends\nGRUOP=swapped",
        "",
    };
    for (const std::string& parent_text : parents) {
        TNode* parent = TNode::Create(*root);
        parent->SetPropsText(parent_text);
        for (const std::string& child_text : children)
            TNode::Create(*parent)->SetPropsText(child_text);
    }
    const std::vector<std::string> names = {"TYPE", "OV",      "GROUP",
                                            "ADDR", "АДРЕС",   "A_NAME_LONGER_THAN_SIXTEEN",
                                            "",     "BINDATA", "Flat"};
    SiblingProps props(names);
    for (int p = 0; p < root->ChildCount(); ++p) {
        for (int c = 0; c < root->Child(p)->ChildCount(); ++c) {
            const TNode& child = *root->Child(p)->Child(c);
            props.Read(child);
            for (std::size_t i = 0; i < names.size(); ++i) {
                EXPECT_EQ(props.Get(i, "<none>"), child.GetProp(names[i], "<none>"))
                    << "parent " << p << ", child " << c << ", name '" << names[i] << "'";
            }
        }
    }
}

}  // namespace
}  // namespace zentyl
