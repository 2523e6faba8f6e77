#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/node.h"
#include "core/plc1/plc1_context.h"
#include "tests/support/fake_exchange_test.h"

namespace zentyl::testing {

// A Conveyor on fakes, a concentrator object and the protocol lines without their prefixes.
class Plc1Test : public FakeExchangeTest {
  protected:
    Plc1Test() : FakeExchangeTest({2026, 1, 15, 9, 5, 7, 0}) {
        concentrator = TNode::Create(*root);
        concentrator->SetPropsText("TYPE=PLC_I_CONCENTRATOR\nADDR=2F01");
    }

    TNode* AddChild(const std::string& props) {
        TNode* child = TNode::Create(*concentrator);
        child->SetPropsText(props);
        return child;
    }

    PlcIContext ctx{conveyor, {}, nullptr, nullptr};
    std::unique_ptr<TNode> root = TNode::CreateRoot();
    TNode* concentrator = nullptr;
};

}  // namespace zentyl::testing
