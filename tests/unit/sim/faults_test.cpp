/*
 * Checks how configured faults spoil the answers of a simulated concentrator. A trigger text is
 * parsed into a fault with a kind, an optional argument, a scope of command codes and a
 * repetition. A FaultPlan then takes an answer payload and returns either nothing, for silence, or
 * the sealed bytes with an extra delay and a point at which the line vanishes. Damage to the
 * content is made before sealing, so those answers still carry valid checks, while wire faults
 * break the checks or add bytes.
 */
#include "sim/faults.h"

#include <gtest/gtest.h>

#include "core/exchange/frame.h"
#include "sim/plc1_codes.h"
#include "tests/unit/sim/sim_test_util.h"

namespace zentyl::sim {
namespace {

using test::AnswerWire;
using test::Bytes;
using test::Hex;

const std::vector<std::uint8_t> kStack = Bytes("850500");

// Builds a new plan for each call, so the answer is the first one that plan sees; repetition has
// to be tested with a plan that is kept. The 200 is the idle time in milliseconds from which the
// default delay of "late" is derived: 2 x 200 + 100 = 500.
std::optional<Delivery> Once(const char* faults, std::uint8_t code = kGetMStack,
                             std::vector<std::uint8_t> payload = kStack) {
    FaultPlan plan(ParseFaultList(faults), 200);
    return plan.Apply(code, std::move(payload), 0x2F01);
}

TEST(Faults, WithoutFaultsTheSealedAnswerGoesOutPromptly) {
    const auto d = Once("");
    ASSERT_TRUE(d);
    EXPECT_EQ(Hex(d->bytes), Hex(AnswerWire(0x2F01, kStack)));
    EXPECT_EQ(d->extra_delay_ns, 0);
    EXPECT_EQ(d->vanish_after, -1);
}

TEST(Faults, EachTriggerDoesWhatItsNameSays) {
    const auto good = AnswerWire(0x2F01, kStack);
    EXPECT_FALSE(Once("silence"));

    auto d = Once("noise:5");
    ASSERT_TRUE(d);
    ASSERT_EQ(d->bytes.size(), good.size() + 5);
    // The noise goes in front, and the true answer follows it unchanged.
    EXPECT_EQ(Hex({d->bytes.begin() + 5, d->bytes.end()}), Hex(good));

    d = Once("bad_crc");
    EXPECT_FALSE(CheckHeaderCrc(d->bytes.data()));
    // Only the three header check bytes at the start differ; sender, length and payload stay as
    // they were.
    EXPECT_EQ(Hex({d->bytes.begin() + 3, d->bytes.end()}), Hex({good.begin() + 3, good.end()}));

    d = Once("bad_sum");
    EXPECT_TRUE(CheckHeaderCrc(d->bytes.data()));
    // Byte 7 holds the payload length and the payload starts at 8, so this recomputes the sum that
    // the last byte should carry. The header check must still pass, or the receiver would never
    // get as far as the sum.
    EXPECT_NE(d->bytes.back(), AdditiveSum(d->bytes.data() + 8, d->bytes[7]));

    d = Once("wrong_sender");
    EXPECT_TRUE(CheckHeaderCrc(d->bytes.data()));
    // The sender is stored low byte first in bytes 3 and 4. The header is sealed again after the
    // change, so only the address gives the fault away.
    EXPECT_EQ(d->bytes[3] | (d->bytes[4] << 8), 0x2E00);

    EXPECT_EQ(Once("late")->extra_delay_ns, 500'000'000);  // 2 x MAXIDLE + 100 ms
    EXPECT_EQ(Once("late:900")->extra_delay_ns, 900'000'000);
    EXPECT_EQ(Once("latency:30")->extra_delay_ns, 30'000'000);

    d = Once("unknown_code");
    EXPECT_EQ(Hex(d->bytes), Hex(AnswerWire(0x2F01, Bytes("550500"))));

    // The 3-byte payload makes a 12-byte answer, so the line vanishes after 6 bytes.
    EXPECT_EQ(Once("vanish")->vanish_after, static_cast<int>(good.size() / 2));
}

// The spoiled time has weekday 9 and month 0x0D, both impossible, with the rest intact. A fault
// that does not fit the answer's command, such as control_text on a month stack, leaves it alone.
TEST(Faults, ContentFaultsChangeOnlyTheirAnswers) {
    auto d = Once("control_text", kGetVerInfo, Bytes("8341"));
    std::vector<std::uint8_t> expected = {kGetVerInfo};
    expected.insert(expected.end(), ControlVersionText().begin(), ControlVersionText().end());
    EXPECT_EQ(Hex(d->bytes), Hex(AnswerWire(0x2F01, expected)));

    EXPECT_EQ(Hex(Once("out_of_range", kGetBaudRate, Bytes("8800"))->bytes),
              Hex(AnswerWire(0x2F01, Bytes("8807"))));
    EXPECT_EQ(Hex(Once("out_of_range", kGetTimeDate, Bytes("811E140A0605020B"))->bytes),
              Hex(AnswerWire(0x2F01, Bytes("811E140A09050D0B"))));
    // Three words asked, fewer given, the last one cut.
    EXPECT_EQ(Hex(Once("out_of_range", kGetMem, Bytes("77111122223333"))->bytes),
              Hex(AnswerWire(0x2F01, Bytes("77111122"))));
    EXPECT_EQ(Hex(Once("control_text")->bytes), Hex(AnswerWire(0x2F01, kStack)));
}

TEST(Faults, PlcIIAnswersComeShortOrForAnotherSegment) {
    const struct {
        const char* fault;
        const char* answer;
        const char* damaged;
    } cases[] = {
        // GET_SEG_ANS cut inside its time stamp (L = 9), GET_SEG_STATUS without time and errors.
        {"out_of_range", "9CB1A01200011E140A05020B7305C00100", "9CB1A01200011E140A"},
        {"out_of_range", "9AB1A0120001737F0100", "9AB1A012000173"},
        // A node list page ending in a node ID cut short; a platform code no table names.
        {"out_of_range", "9000B1A01200", "9000B1A01200B1A012"},
        {"out_of_range", "97B1A01200210200", "97B1A01200217700"},
        {"out_of_range", "97B1A01200", "97B1A01200"},  // configuration unknown: nothing to spoil
        // The next segment's number; a mailbox that does not exist has none to change.
        {"wrong_segment", "9CB1A0120001000000000000000000", "9CB1A0120002000000000000000000"},
        {"wrong_segment", "9AB1A0120003737F0100", "9AB1A0120004737F0100"},
        {"wrong_segment", "9BB1A012000040", "9BB1A012000140"},
        {"wrong_segment", "9C", "9C"},
        {"wrong_segment", "9000B1A01200", "9000B1A01200"},
    };
    // The first payload byte doubles as the command code, so each row picks the damage that
    // belongs to its own command. Rows whose two texts are equal check that nothing is altered
    // when the field to spoil is absent.
    for (const auto& c : cases) {
        const auto answer = Bytes(c.answer);
        const auto d = Once(c.fault, answer[0], answer);
        ASSERT_TRUE(d);
        EXPECT_EQ(Hex(d->bytes), Hex(AnswerWire(0x2F01, Bytes(c.damaged))))
            << c.fault << " " << c.answer;
    }
}

TEST(Faults, ScopeAndRepetitionChooseTheAnswersHit) {
    // Without a scope the probe is spared.
    EXPECT_TRUE(Once("silence", kGetAddr, Bytes("86012F")));
    // "@all" brings the probe into reach, and so does naming its code. Codes may be given as hex
    // or by name and joined with "+".
    EXPECT_FALSE(Once("silence@all", kGetAddr, Bytes("86012F")));
    EXPECT_FALSE(Once("silence@86", kGetAddr, Bytes("86012F")));
    EXPECT_TRUE(Once("silence@GET_M_STACK+82", kGetConfig, Bytes("80100000")));
    EXPECT_FALSE(Once("silence@GET_M_STACK+82", kGetLastPacket, Bytes("820500")));

    // One plan is kept for all seven answers, since it counts them: with "/3" the third and the
    // sixth are lost.
    FaultPlan plan(ParseFaultList("silence/3"), 200);
    std::string pattern;
    for (int i = 0; i < 7; ++i)
        pattern += plan.Apply(kGetMStack, kStack, 0x2F01) ? "a" : "-";
    EXPECT_EQ(pattern, "aa-aa-a");
}

TEST(Faults, TriggersAreReadOrRefusedWithAReason) {
    const Fault f = ParseFault("noise:12@85+GET_LASTPACKET/4");
    EXPECT_EQ(f.kind, FaultKind::Noise);
    EXPECT_EQ(f.arg, 12);
    // The codes keep the order in which they were written, whether given as hex or as a name.
    EXPECT_EQ(f.codes, (std::vector<std::uint8_t>{0x85, 0x82}));
    EXPECT_EQ(f.every, 4);
    EXPECT_EQ(ParseFault("late@GET_SEG_ANS+GET_TIMESLOT+FORMAT").codes,
              (std::vector<std::uint8_t>{0x9C, 0xA0, 0x7D}));
    EXPECT_EQ(ParseFault("wrong_segment").kind, FaultKind::WrongSegment);
    EXPECT_TRUE(ParseFault("BAD_CRC@all").all_codes);
    EXPECT_EQ(ParseFaultList(" silence, late:10 vanish").size(), 3u);
    // In turn: an unknown kind, a bad or negative argument, a bad or empty scope, a repetition of
    // zero or not a number, and a colon without a value.
    for (const char* bad : {"thunder", "noise:x", "noise:-1", "late@ZZ", "late@", "silence/0",
                            "silence/x", "latency:"}) {
        EXPECT_THROW(ParseFault(bad), ConfigError) << bad;
    }
}

}  // namespace
}  // namespace zentyl::sim
