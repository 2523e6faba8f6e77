/*
 * Drives a simulated concentrator with request payloads and compares its answers byte by byte.
 * Most behaviour is covered by scripts, each a conversation with one device whose state carries
 * over from step to step. The remaining tests rebuild the expected meter records from the same
 * model functions the simulator offers, or look at the device's state and address checks. The time
 * is passed in with each request and is normally the fixed kNow, which is what makes clock and
 * meter readings reproducible. A last test checks Intel HEX lines on their own.
 */
#include "sim/concentrator.h"

#include <gtest/gtest.h>

#include "sim/meter_data.h"
#include "tests/unit/sim/sim_test_util.h"

namespace zentyl::sim {
namespace {

using test::Bytes;
using test::Hex;
using test::Request;

// Sunday 2011-03-06 10:20:30.
const DateTime kNow = DateTime::FromCalendar({2011, 3, 6, 10, 20, 30, 0});

ConcentratorConfig Config() {
    ConcentratorConfig c;
    c.address = 0x2F01;
    c.address_text = "2F01";
    c.meters = {3, 5};
    c.version = "V1.0";
    return c;
}

// One step of a conversation: the request payload and the answer payload expected ("-" for
// none, "*" for "any answer").
struct Step {
    const char* request;
    const char* answer;
};

// An empty password leaves the settings open. Each script gets its own device, so scripts do not
// depend on one another, but the steps inside one do: a reading often proves what the setting
// before it did.
struct Script {
    const char* name;
    const char* password;
    std::vector<Step> steps;
};

class ConcentratorScript : public testing::TestWithParam<Script> {};

TEST_P(ConcentratorScript, AnswersEachRequestAsExpected) {
    ConcentratorConfig config = Config();
    config.password = GetParam().password;
    // The device starts at kNow and each step is handled at kNow, so its clock stands still unless
    // a script sets it.
    Concentrator device(config, kNow);
    int n = 0;
    for (const Step& step : GetParam().steps) {
        ++n;
        const auto answer = device.Handle(Request(0x2F01, Bytes(step.request)), kNow);
        // The conversion to std::string is needed: comparing two char pointers would compare
        // addresses, not text.
        if (std::string(step.answer) == "-") {
            EXPECT_FALSE(answer) << "step " << n << " " << step.request;
        } else {
            // A missing answer ends the script here, because the next check dereferences it.
            ASSERT_TRUE(answer) << "step " << n << " " << step.request;
            if (std::string(step.answer) != "*") {
                EXPECT_EQ(Hex(*answer), step.answer) << "step " << n << " " << step.request;
            }
        }
    }
}

// Bytes are in hex and the first is the command. Clock fields run second, minute, hour, weekday
// from Monday = 0, day from 0, month from 0, year: 1E140A0605020B is 10:20:30 on Sunday 6 March
// 2011. Setting 00000C0000000C means noon on 1 January 2012, and the weekday sent as 0 reads back
// as 6, so it comes from the date. 1E010B asks for 31 February and is refused. A correct password
// opens the device for one setting: after 0020001D is accepted, 0030001D gets 40 again and the old
// value stays.
const Script kScripts[] = {
    {"probe_gives_the_address", "", {{"86", "86012F"}}},
    {"configuration_is_kept", "", {{"80", "80100000"}, {"0020001D", "00"}, {"80", "8020001D"}}},
    {"clock_reads_the_device_time", "", {{"81", "811E140A0605020B"}}},
    {"clock_can_be_set", "", {{"0100000C0000000C", "01"}, {"81", "8100000C0600000C"}}},
    {"impossible_clock_setting_is_refused",
     "",
     {{"01000000001E010B", "01FF"}, {"81", "811E140A0605020B"}}},
    {"speed_code_changes_the_speed", "", {{"88", "8800"}, {"0802", "0802"}, {"88", "8802"}}},
    {"unknown_speed_code_is_refused", "", {{"08FF", "08FF"}, {"88", "8800"}}},
    {"billing_day_is_a_signed_byte", "", {{"89", "8901"}, {"09FF", "09"}, {"89", "89FF"}}},
    {"version_text", "", {{"83", "8356312E30"}}},
    {"fingerprint", "", {{"8B", "8B5B8A3C30"}}},
    {"free_plc_buffer_shrinks_with_queued_meter_commands",
     "",
     {{"8A", "8A10"}, {"0CDC05101A02", "0CDC05101A02"}, {"8A", "8A0F"}}},
    {"memory_words_as_asked", "", {{"77010002000300", "*"}, {"7701000200", "-"}}},
    {"unknown_meter_has_no_data", "", {{"850700", "85"}, {"820700", "82"}}},
    {"meter_data_cleared_by_device", "", {{"78050000", "78"}, {"850500", "850500"}}},
    {"restart_time_is_reported", "", {{"76", "76"}, {"75", "751E140A0605020B"}}},
    {"password_protects_settings_not_readings",
     "abc",
     {{"0020001D", "40"},
      {"80", "80100000"},
      {"0B787878", "0B"},
      {"0B616263", "0B616263"},
      {"0020001D", "00"},
      {"0030001D", "40"},
      {"02", "-"},
      {"80", "8020001D"}}},
    {"password_can_be_changed_and_removed",
     "",
     {{"0A717765", "0A717765"},
      {"09FF", "40"},
      {"0B717765", "0B717765"},
      {"0A", "0A"},
      {"09FF", "09"}}},
    {"firmware_stream_takes_intel_hex_lines",
     "",
     {{"7A0200", "7A"},
      {"7E"
       "3A30303030303030314646",
       "7E"},  // ":00000001FF"
      {"7E"
       "3A3130303030303030303030",
       "7EFF"}}},  // wrong length and sum
    {"firmware_line_without_a_stream_is_refused", "", {{"7E3A30303030303030314646", "7EFF"}}},
    {"unknown_command_gets_no_answer", "", {{"55", "-"}, {"8501", "-"}}},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ConcentratorScript, testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Concentrator, MeterDataCarriesTheMonthStackOfThatMeter) {
    Concentrator device(Config(), kNow);
    const auto answer = device.Handle(Request(0x2F01, Bytes("850500")), kNow);
    ASSERT_TRUE(answer);
    std::vector<std::uint8_t> expected = {0x85, 0x05, 0x00};
    // The expectation uses the same defaults and epoch as a meter without keys of its own. A
    // change to how the device builds its models must be matched here.
    const MeterModel model{5, DefaultConsumption(5), ConsumptionEpoch(kNow)};
    for (const MeterRecord& r : MonthStack(model, kNow, DateTime(), DateTime())) {
        expected.insert(expected.end(), r.begin(), r.end());
    }
    EXPECT_EQ(Hex(*answer), Hex(expected));
    // Three leading bytes, command and meter number low byte first, then 20 records of 11 bytes.
    EXPECT_EQ(answer->size(), 3u + 20 * 11);
}

// A meter counts what the household uses, not how often it is read: a second session at the
// same instant reads the same, a day later reads more.
TEST(Concentrator, ReadingsFollowTheClockNotTheSessions) {
    Concentrator device(Config(), kNow);
    const auto before = device.Handle(Request(0x2F01, Bytes("850500")), kNow);
    // Of the requests sent here only the probe 86 counts as a session, hence the single session at
    // the end.
    device.Handle(Request(0x2F01, Bytes("86")), kNow);
    const auto again = device.Handle(Request(0x2F01, Bytes("850500")), kNow);
    const DateTime next_day(kNow.Days() + 1);
    const auto later = device.Handle(Request(0x2F01, Bytes("850500")), next_day);
    ASSERT_TRUE(before && again && later);
    EXPECT_EQ(Hex(*before), Hex(*again));
    EXPECT_NE(Hex(*before), Hex(*later));
    EXPECT_EQ(device.State().sessions, 1);
}

// SIM_ keys of the task choose a meter's consumption and its readings.
TEST(Concentrator, SimKeysChooseAMetersReadings) {
    ConcentratorConfig config = Config();
    // The key fixes the four register values and a consumption of 0. The model below repeats both,
    // so the two must be changed together.
    config.meter_keys[5] = MeterKeys{0u, std::array<std::uint32_t, 4>{1234, 567, 89, 1}};
    Concentrator device(config, kNow);
    const auto answer = device.Handle(Request(0x2F01, Bytes("820500")), kNow);
    ASSERT_TRUE(answer);
    const MeterModel model{5, Consumption{{1234, 567, 89, 1}, 0}, ConsumptionEpoch(kNow)};
    std::vector<std::uint8_t> expected = {0x82, 0x05, 0x00};
    for (const MeterRecord& r : LastPacket(model, kNow, DateTime()))
        expected.insert(expected.end(), r.begin(), r.end());
    EXPECT_EQ(Hex(*answer), Hex(expected));
}

TEST(Concentrator, LongMeterCommandEndsInACommandStateRecord) {
    // E-440-like block to meter 3: HEX 01 02 03 04 05, type 0x20.
    const std::uint8_t data[] = {1, 2, 3, 4, 5};
    // The check value covers the five data bytes only, not the zeros that follow them. It is
    // appended low byte first and brings the block to twelve bytes, which go out as three parts of
    // four.
    const std::uint32_t crc = Crc24(data, 5);
    const std::vector<std::uint8_t> block = {1,
                                             2,
                                             3,
                                             4,
                                             5,
                                             0,
                                             0,
                                             0,
                                             3,
                                             static_cast<std::uint8_t>(crc),
                                             static_cast<std::uint8_t>(crc >> 8),
                                             static_cast<std::uint8_t>(crc >> 16)};
    for (const bool damaged : {false, true}) {
        Concentrator device(Config(), kNow);
        ASSERT_TRUE(device.Handle(Request(0x2F01, Bytes("0CD803102003")), kNow));
        for (std::size_t k = 0; k < block.size(); k += 4) {
            std::vector<std::uint8_t> p = {0x0C,         0xD9,         block[k],
                                           block[k + 1], block[k + 2], block[k + 3]};
            // One bit is flipped in the part being sent, after the check value was computed, so
            // the device must notice the mismatch itself. Both runs start with a new device, since
            // a leftover record would confuse the result.
            if (damaged && k == 0) p[2] ^= 1;
            ASSERT_TRUE(device.Handle(Request(0x2F01, p), kNow));
        }
        const auto answer = device.Handle(Request(0x2F01, Bytes("850300")), kNow);
        ASSERT_TRUE(answer);
        // The command state record comes last in the answer, one 11-byte record before its end.
        // Its second byte is 2 for the intact block and 0 for the damaged one.
        const std::size_t last = answer->size() - 11;
        EXPECT_EQ((*answer)[last], kRecordCommandState);
        EXPECT_EQ((*answer)[last + 1], damaged ? 0 : 2) << "damaged=" << damaged;
        EXPECT_EQ((*answer)[last + 2], 0x20);
        // The opening command and the three parts are kept one by one, even when the block turns
        // out damaged.
        EXPECT_EQ(device.State().meter_commands.size(), 4u);
    }
}

TEST(Concentrator, TakesItsOwnAddressAndTheGeneralOneWhenFirstOnTheLine) {
    Concentrator device(Config(), kNow);
    EXPECT_TRUE(device.Takes(0x2F01, false, false));
    // The general address is taken only with the second argument true and the third false; another
    // concentrator's address is refused even then.
    EXPECT_TRUE(device.Takes(0x2FFF, true, false));
    EXPECT_FALSE(device.Takes(0x2FFF, false, false));
    EXPECT_FALSE(device.Takes(0x2FFF, true, true));
    EXPECT_FALSE(device.Takes(0x2F02, true, false));
    // Meter addresses are 0x1000 plus the number, so 0x1005 is the configured meter 5 and 0x1004
    // is no meter of this device. 0x1FFF stands for the meters in general.
    EXPECT_TRUE(device.ServesMeter(0x1005));
    EXPECT_TRUE(device.ServesMeter(0x1FFF));
    EXPECT_FALSE(device.ServesMeter(0x1004));
}

// The bytes of a record, sum included, must add up to 0 modulo 256. For 0300300002337A they give
// E2, so 1E is right and 1F wrong. A missing colon, an odd number of digits or a non-hex letter
// also fails, while a trailing CR LF is accepted.
TEST(IntelHex, RecordsAreCheckedForLengthAndSum) {
    const struct {
        const char* line;
        bool valid;
        bool eof;
    } cases[] = {
        {":00000001FF", true, true},         {":0300300002337A1E", true, false},
        {":0300300002337A1F", false, false}, {":03003000023", false, false},
        {"00000001FF", false, false},        {":00000001FF\r\n", true, true},
        {":0000000GFF", false, false},
    };
    for (const auto& c : cases) {
        // Reset for each line, so an end record seen earlier cannot leak into the next check.
        bool eof = false;
        const std::string s = c.line;
        EXPECT_EQ(IsIntelHexLine(reinterpret_cast<const std::uint8_t*>(s.data()),
                                 static_cast<int>(s.size()), eof),
                  c.valid)
            << c.line;
        EXPECT_EQ(eof, c.eof) << c.line;
    }
}

}  // namespace
}  // namespace zentyl::sim
