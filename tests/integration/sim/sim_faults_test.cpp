// Each fault trigger, observed by a client on the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "core/exchange/frame.h"
#include "sim/faults.h"
#include "sim/sim_network.h"
#include "tests/integration/sim/pty_client.h"
#include "tests/unit/sim/sim_test_util.h"

namespace zentyl::sim {
namespace {

using test::AnswerWire;
using test::Bytes;
using test::Hex;
using test::PtyClient;
using test::Request;
using test::Wire;

// Builds a network of one concentrator, 2F01, whose SIM_FAULT is `faults`. `more` is glued on
// right behind it, so it has to bring its own separator, as "; MAXIDLE=100" does.
std::unique_ptr<SimNetwork> Serve(const std::string& faults, const std::string& more = "") {
    return SimNetwork::StartFromTaskText(
        "OBJECTS\r\n\tTYPE=PLC_I_CONCENTRATOR; ADDR=2F01; "
        "SIM_FAULT=" +
        faults + more + "\r\n");
}

// The undamaged GET_CONFIG answer, 13 bytes on the wire: an 8-byte header, the four payload bytes
// at 8 to 11 and the checksum at 12. The checks below rely on these offsets.
const std::vector<std::uint8_t> kConfig = AnswerWire(0x2F01, Bytes("80100000"));

// One row of the table: a fault and how its damage looks from outside. The length must be exact,
// because a larger one would make the read wait out its whole limit.
struct Observed {
    const char* fault;
    const char* request;                                  // payload sent after the probe
    std::size_t length;                                   // bytes to read for GET_CONFIG
    bool (*check)(const std::vector<std::uint8_t>& got);  // what the client sees
};

// A length is the payload plus 9 bytes of framing: "8807" gives 2 + 9 = 11. Noise adds its own
// bytes in front, so noise:6 gives 6 + 13 = 19.
const Observed kObserved[] = {
    {"noise:6", "80", 19,
     [](const auto& got) {
         // Behind the six noise bytes the answer has to be whole, so a client that skips them can
         // still use it.
         return Hex({got.begin() + 6, got.end()}) == Hex(kConfig);
     }},
    {"bad_crc", "80", 13,
     [](const auto& got) {
         // The damage may touch only the first three bytes. From byte 3 on, the frame must match
         // the good answer.
         return !CheckHeaderCrc(got.data()) &&
                Hex({got.begin() + 3, got.end()}) == Hex({kConfig.begin() + 3, kConfig.end()});
     }},
    {"bad_sum", "80", 13,
     [](const auto& got) {
         // The header stays valid, so a client gets as far as the payload and only the last byte
         // gives the damage away.
         return CheckHeaderCrc(got.data()) && got[12] != AdditiveSum(got.data() + 8, 4);
     }},
    {"wrong_sender", "80", 13,
     [](const auto& got) {
         // The sender stands low byte first in bytes 3 and 4. The header CRC must match the
         // changed address, so only comparing addresses reveals the fault.
         return CheckHeaderCrc(got.data()) && (got[3] | got[4] << 8) == 0x2E00;
     }},
    {"unknown_code", "80", 13,
     [](const auto& got) { return Hex(got) == Hex(AnswerWire(0x2F01, Bytes("55100000"))); }},
    {"control_text", "83", 10 + ControlVersionText().size(),
     [](const auto& got) {
         return std::find(got.begin(), got.end(), '\r') != got.end() &&
                std::find(got.begin(), got.end(), 0x1B) != got.end();
     }},
    {"out_of_range", "88", 11,
     [](const auto& got) { return Hex(got) == Hex(AnswerWire(0x2F01, Bytes("8807"))); }},
};

// Found by GoogleTest through argument-dependent lookup. Without it a failing case would be shown
// as the raw bytes of the struct.
void PrintTo(const Observed& o, std::ostream* os) {
    *os << o.fault;
}

class FaultOnLine : public testing::TestWithParam<Observed> {};

// The probe goes first and must come back intact, which shows that the fault leaves session
// opening alone. Only the second request meets the damage.
TEST_P(FaultOnLine, ClientSeesTheDamage) {
    auto net = Serve(GetParam().fault);
    PtyClient port(net->PtyPath("line1"), 38400);
    ASSERT_TRUE(port.Write(Wire(Request(0x2F01, {0x86}))));
    EXPECT_EQ(Hex(port.Read(12)), Hex(AnswerWire(0x2F01, Bytes("86012F"))))
        << "the probe is spared";
    ASSERT_TRUE(port.Write(Wire(Request(0x2F01, Bytes(GetParam().request)))));
    const auto got = port.Read(GetParam().length);
    // Has to be fatal: the checks index up to byte 12 without looking at the size, so a short
    // answer would be read past its end.
    ASSERT_EQ(got.size(), GetParam().length);
    EXPECT_TRUE(GetParam().check(got)) << Hex(got);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultOnLine, testing::ValuesIn(kObserved), [](const auto& info) {
    // Test names may not hold a colon, so "noise:6" becomes "noise". With no colon, find gives
    // npos and substr keeps the whole name.
    return std::string(info.param.fault).substr(0, std::string(info.param.fault).find(':'));
});

// Both requests are sent before anything is read. Had 80 been answered, its frame would come first
// and the comparison with the answer to 88 would fail.
TEST(FaultsOnLine, SilentCommandIsSkippedAndTheNextOneAnswered) {
    auto net = Serve("silence@80");
    PtyClient port(net->PtyPath("line1"), 38400);
    ASSERT_TRUE(port.Write(Wire(Request(0x2F01, {0x80}))));
    ASSERT_TRUE(port.Write(Wire(Request(0x2F01, {0x88}))));
    EXPECT_EQ(Hex(port.Read(11)), Hex(AnswerWire(0x2F01, Bytes("8800"))));
}

// With @all even the probe is dropped. The counter confirms that no answer was made, not merely
// that none arrived within 300 ms.
TEST(FaultsOnLine, SilenceForAllMakesTheConcentratorAbsent) {
    auto net = Serve("silence@all");
    PtyClient port(net->PtyPath("line1"), 38400);
    ASSERT_TRUE(port.Write(Wire(Request(0x2F01, {0x86}))));
    EXPECT_TRUE(port.Read(1, std::chrono::milliseconds(300)).empty());
    EXPECT_EQ(net->Counters("line1").frames_answered, 0);
}

// The small MAXIDLE keeps the delay at 300 ms. The first read gives up after 100 ms and must find
// nothing; the second uses the default limit and must get the answer undamaged.
TEST(FaultsOnLine, LateAnswerComesAfterTheProgramsTimeout) {
    auto net = Serve("late", "; MAXIDLE=100");  // 2 x 100 + 100 ms
    PtyClient port(net->PtyPath("line1"), 38400);
    ASSERT_TRUE(port.Write(Wire(Request(0x2F01, {0x80}))));
    EXPECT_TRUE(port.Read(1, std::chrono::milliseconds(100)).empty());
    EXPECT_EQ(Hex(port.Read(13)), Hex(kConfig));
}

// Here the probe is delayed too, because of @all. The 100 ms wait has to stay below the 150 ms
// latency, and the second round shows that the delay is not spent on the first answer.
TEST(FaultsOnLine, LatencyDelaysEveryAnswer) {
    auto net = Serve("latency:150@all");
    PtyClient port(net->PtyPath("line1"), 38400);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(port.Write(Wire(Request(0x2F01, {0x86}))));
        EXPECT_TRUE(port.Read(1, std::chrono::milliseconds(100)).empty());
        EXPECT_EQ(port.Read(12).size(), 12u);
    }
}

TEST(FaultsOnLine, VanishingLineDisappearsHalfwayThroughTheAnswer) {
    auto net = Serve("vanish");
    const std::string path = net->PtyPath("line1");
    PtyClient port(path, 38400);
    ASSERT_TRUE(port.Write(Wire(Request(0x2F01, {0x86}))));
    EXPECT_EQ(port.Read(12).size(), 12u);
    ASSERT_TRUE(port.Write(Wire(Request(0x2F01, {0x80}))));
    const auto got = port.Read(13);
    // Half of the 13-byte answer is 6 bytes. Fewer are accepted, since the tail may be lost when
    // the terminal goes away.
    EXPECT_LE(got.size(), 6u);
    EXPECT_TRUE(port.LineFailed());
    EXPECT_TRUE(net->Vanished("line1"));
    // The client lets go of its end first, so that its own open descriptor has no part in whether
    // the path still exists.
    port.Close();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The same request, 0915, is sent before and after the password, so only the password can explain
// the change from 40 to 09. The bytes 61 62 63 after 0B are "abc" in ASCII.
TEST(FaultsOnLine, PasswordProtectionAnswersCommProtected) {
    auto net = Serve("", "; SIM_PASSWORD=abc");
    PtyClient port(net->PtyPath("line1"), 38400);
    ASSERT_TRUE(port.Write(Wire(Request(0x2F01, Bytes("0915")))));
    EXPECT_EQ(Hex(port.Read(10)), Hex(AnswerWire(0x2F01, Bytes("40"))));
    ASSERT_TRUE(port.Write(Wire(Request(0x2F01, Bytes("0B616263")))));
    EXPECT_EQ(Hex(port.Read(13)), Hex(AnswerWire(0x2F01, Bytes("0B616263"))));
    ASSERT_TRUE(port.Write(Wire(Request(0x2F01, Bytes("0915")))));
    EXPECT_EQ(Hex(port.Read(10)), Hex(AnswerWire(0x2F01, Bytes("09"))));
}

}  // namespace
}  // namespace zentyl::sim
