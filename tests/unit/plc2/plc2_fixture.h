#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/model/node.h"
#include "core/plc2/plc2_context.h"
#include "tests/support/fake_exchange_test.h"
#include "tests/support/frame_builders.h"

namespace zentyl::testing {

// A Conveyor on fakes, a PLC-II concentrator object 2F01 and the protocol lines without their
// prefixes.
class Plc2Test : public FakeExchangeTest {
  protected:
    Plc2Test() : FakeExchangeTest({2026, 3, 15, 9, 5, 7, 0}) {
        concentrator = TNode::Create(*root);
        concentrator->SetPropsText("TYPE=PLC_II_CONCENTRATOR\nADDR=2F01");
    }

    static TNode* Add(TNode& parent, const std::string& props) {
        TNode* child = TNode::Create(parent);
        child->SetPropsText(props);
        child->Level = parent.Level + 1;
        return child;
    }
    TNode* AddChild(const std::string& props) { return Add(*concentrator, props); }

    // Runs the handler of a pending request on an answer (code + data) from 2F01, as the
    // Conveyor would (the request stays queued here).
    void AnswerPending(int index, const Bytes& answer, std::uint16_t sender = 0x2F01) {
        RequestRecord record = conveyor.PendingQueue()[index];
        const Frame a =
            BuildFrame(sender, kOwnAddress, answer[0], Bytes(answer.begin() + 1, answer.end()));
        std::copy(a.bytes.begin(), a.bytes.end(), record.answer.begin() + kFrameOffsetInArea);
        record.Handler(record);
    }

    PlcIIRunLists lists;
    PlcIIContext ctx{conveyor, lists};
    std::unique_ptr<TNode> root = TNode::CreateRoot();
    TNode* concentrator = nullptr;
};

// The same with a task folder of its own (ctx.task_dir), removed afterwards.
class Plc2FolderTest : public Plc2Test {
  protected:
    Plc2FolderTest() {
        dir = std::filesystem::temp_directory_path() /
              ("zentyl-plc2-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "sub");
        ctx.task_dir = dir;
    }
    ~Plc2FolderTest() override {
        std::error_code ec;
        // A test may have taken write permission away from a folder or a file (Windows removes
        // no read-only file).
        std::filesystem::permissions(dir / "D-L-T", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(dir, ec);
    }
    // Writes a file of the task folder (name relative to it) with these bytes.
    void Put(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // The bytes of a file of the task folder; "(missing)" when there is none.
    std::string Read(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        if (!in) return "(missing)";
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir;
};

}  // namespace zentyl::testing
