#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/exchange/hex.h"
#include "core/model/node.h"
#include "core/plc2/plc2_context.h"
#include "tests/support/exchange_rig.h"
#include "tests/support/fake_channels.h"
#include "tests/support/frame_builders.h"
#include "tests/support/virtual_clock.h"

namespace zentyl::testing {

// A clock whose wall time a test can set (SET_TIMEDATE and GET_ENERGY/M read it).
class WallClock : public VirtualClock {
  public:
    DateTime Now() override {
        return wall + DateTime::FromMilliseconds(static_cast<double>(MonotonicMs()));
    }
    DateTime wall = DateTime::FromCalendar({2026, 3, 15, 9, 5, 7, 0});
};

// A Conveyor on fakes, a PLC-II concentrator object 2F01 and the protocol lines without their
// prefixes.
class Plc2Test : public ::testing::Test,
                 protected ExchangeRig<WallClock, FakeSerialPort, FakeTcpClient> {
  protected:
    Plc2Test() {
        log.OnLine = [this](const std::string& line) {
            const std::size_t cut = line.find("): ");
            lines.push_back(cut == std::string::npos ? line : line.substr(cut + 3));
        };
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

    struct Queued {
        std::string image;  // sender, receiver, L and payload as hex
        bool expect;
        TNode* node;
        std::int64_t timeout;
    };
    std::vector<Queued> Pending() const {
        std::vector<Queued> out;
        const auto& q = conveyor.PendingQueue();
        for (int i = 0; i < q.Count(); ++i) {
            const RequestRecord& r = q[i];
            const std::uint8_t* f = &r.frame[FrameOffsetInArea];
            EXPECT_TRUE(CheckHeaderCrc(f));
            EXPECT_EQ(f[8 + f[7]], AdditiveSum(f + 8, f[7]));
            out.push_back({BytesToHex(f + 3, 5 + f[7], ""), r.ExpectAnswer, r.Node, r.Timeout});
        }
        return out;
    }
    std::vector<std::string> PendingImages() const {
        std::vector<std::string> out;
        for (const Queued& q : Pending())
            out.push_back(q.image);
        return out;
    }
    bool Logged(const std::string& text) const {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : lines)
            n += line.find(text) != std::string::npos;
        return n;
    }

    // Runs the handler of a pending request on an answer (code + data) from 2F01, as the
    // Conveyor would (the request stays queued here).
    void AnswerPending(int index, const Bytes& answer, std::uint16_t sender = 0x2F01) {
        RequestRecord record = conveyor.PendingQueue()[index];
        const Frame a =
            BuildFrame(sender, OwnAddress, answer[0], Bytes(answer.begin() + 1, answer.end()));
        std::copy(a.bytes.begin(), a.bytes.end(), record.answer.begin() + FrameOffsetInArea);
        record.Handler(record);
    }

    PlcIIRunLists lists;
    PlcIIContext ctx{conveyor, lists};
    std::unique_ptr<TNode> root = TNode::CreateRoot();
    TNode* concentrator = nullptr;
    std::vector<std::string> lines;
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
