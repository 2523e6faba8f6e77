/*
 * Checks the bytes a simulated meter answers with, for each protocol and request. A table row
 * names protocol, request type and request; ParseMeterRequest() either refuses it or gives a
 * parsed request, which MeterAnswer() turns into bytes using a fixed moment and the readings of
 * TellingReadings. Those readings encode the instant they were asked for, so a wrong time, tariff
 * or unit shows up in the expected hex. Further tests cover the checksums of framed requests and
 * the names of the protocols.
 */
#include "sim/meter_protocol.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/unit/sim/sim_test_util.h"

namespace zentyl::sim {
namespace {

using test::Bytes;
using test::Hex;

// The zero point of the readings: at this instant the four tariffs hold exactly 10, 20, 30 and 40
// MWh.
const DateTime kMarchFirst = DateTime::FromCalendar({2011, 3, 1, 0, 0, 0, 0});
// Sunday 2011-03-06 10:20:30; the meter's clock runs 12 s ahead.
const DateTime kAt = DateTime::FromCalendar({2011, 3, 6, 10, 20, 30, 0});
// Twelve seconds apart from kAt, so an answer shows which of the two was used: clock answers carry
// second 42, energies are those of second 30.
const DateTime kMeterTime = DateTime::FromCalendar({2011, 3, 6, 10, 20, 42, 0});

// Readings that tell which instant was asked for: tariff k holds k x 10 MWh on 1 March 2011
// and gains 10 Wh a minute; power is 1234.5 W.
class TellingReadings : public ReadingSource {
  public:
    double EnergyWh(std::uint32_t, int tariff, DateTime t) const override {
        // Days times 14400 is 10 Wh for each of 1440 minutes. At kAt 7820.5 minutes have passed,
        // so tariff 0 holds 10078205 Wh. The E-410 sends that as 01007820 in hundredths of kWh,
        // the E-440 as 99 00 FD C7, which is 0x0099C7FD.
        return (tariff + 1) * 1e7 + std::round((t - kMarchFirst).Days() * 14400.0);
    }
    // The fraction shows the units: E-410 drops to 123 tens of watts, E-440 sends 123450
    // hundredths, 0x01E23A, as 01 3A E2.
    double PowerW(std::uint32_t, DateTime) const override { return 1234.5; }
};

// One row of the table. The month in request 32 counts from 0, so 3202 is March. 3203 is April,
// still to come on 6 March 2011, so the answer is for 1 April 2010: 334 days before the zero
// point, 10000000 - 334 * 14400 = 5190400 Wh, sent as 00519040.
struct Case {
    const char* name;
    MeterProtocol protocol;
    std::uint8_t type;
    const char* request;
    bool relay_off;
    const char* answer;  // "-": the meter does not understand the request
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of Case. Without it a
// failing row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

constexpr MeterProtocol E410 = MeterProtocol::E410;
constexpr MeterProtocol E440 = MeterProtocol::E440;
constexpr MeterProtocol E410F = MeterProtocol::E410F;
constexpr MeterProtocol E440F = MeterProtocol::E440F;

// Expected answers worked out from the layouts by hand (and a separate script), not by this
// code: E-410 tariffs in hundredths of kWh as BCD, E-440 readings in Wh, high word first.
const Case kCases[] = {
    {"e410_energy_now", E410, 0x40, "27", false, "2701007820020078200300782004007820"},
    {"e410_energy_at_day_start", E410, 0x40, "84", false, "8401007200020072000300720004007200"},
    {"e410_energy_at_month_start", E410, 0x40, "3202", false, "3201000000020000000300000004000000"},
    {"e410_month_still_to_come_is_last_years", E410, 0x40, "3203", false,
     "3200519040015190400251904003519040"},
    {"e410_power_in_tens_of_watts", E410, 0x40, "26", false, "260123"},
    {"e410_clock_in_bcd", E410, 0x40, "21", false, "2107102042060311"},
    {"e410_relay_on", E410, 0x40, "6D", false, "6D00"},
    {"e410_relay_off", E410, 0x40, "6D", true, "6DAA"},
    {"e410_relay_switch", E410, 0x40, "71AA", false, "71"},
    {"e410_tariff_schedule", E410, 0x40, "7800071E37FFFFFFFFFFFFFFFFFFFFFFFFFF0FFF", false, "78"},
    {"e410_daylight_saving", E410, 0x40, "05FF", false, "05"},
    {"e410_clock_setting", E410, 0x02, "00000000", false, "00"},
    {"e440_energy_now", E440, 0x40, "050006", false,
     "9900FDC7000000002F0013AC0200854E32017D5E000000005E0073F904007598CA01FDF4000000008E00D3460600"
     "65E263027D8B00000000BD0033940900552CFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
     "FFFFFFFF"},
    {"e440_tariff_2_at_day_start", E440, 0x40, "05C002", false, "32014046000000005E00F0F104001898"},
    {"e440_sum_at_month_start", E440, 0x40, "05BD00", false, "F50500E100000000D901C005160060E3"},
    {"e440_power_in_hundredths_of_watts", E440, 0x40, "081100", false, "013AE2"},
    {"e440_clock_in_bcd", E440, 0x40, "0400", false, "4220100706031100"},
    {"e440_relay_off", E440, 0x40, "0818", true, "0002"},
    {"e440_relay_switch", E440, 0x40, "033100", false, "00"},
    {"e440_tariff_schedule", E440, 0x40, "031D0FFFFF00271E57003800380038003800380038", false, "00"},
    {"e440_daylight_saving", E440, 0x40, "031801", false, "00"},
    {"e440_clock_setting_with_the_season_patch", E440, 0x02, "E6000000", false, "00"},
    {"e410f_clock_framed", E410F, 0x40, "0000000021E418", false, "00000000210710204206031166C4"},
    {"e410f_clock_setting_framed", E410F, 0x02, "00000000", false, "00000000002400"},
    {"e440f_energy_framed", E440F, 0x40, "000500069027", false,
     "009900FDC7000000002F0013AC0200854E32017D5E000000005E0073F904007598CA01FDF4000000008E00D346"
     "060065E263027D8B00000000BD0033940900552CFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
     "FFFFFFFFFFFFFF4BCA"},
    {"e440f_clock_setting_framed", E440F, 0x02, "00000000", false, "000001B0"},
    // What the meters do not understand.
    {"e410_trailing_byte", E410, 0x40, "2700", false, "-"},
    {"e410_month_13", E410, 0x40, "320C", false, "-"},
    {"e410_relay_limit_is_no_switch", E410, 0x40, "7155", false, "-"},
    {"e410_short_tariff_schedule", E410, 0x40, "780007", false, "-"},
    {"e410_asked_in_e440_words", E410, 0x40, "0400", false, "-"},
    {"e440_unknown_register", E440, 0x40, "05C005", false, "-"},
    {"e440_asked_in_e410_words", E440, 0x40, "27", false, "-"},
    {"e410f_damaged_crc", E410F, 0x40, "0000000021E419", false, "-"},
    {"e410f_unframed", E410F, 0x40, "21", false, "-"},
    {"e440f_unframed", E440F, 0x40, "050006", false, "-"},
    {"unknown_meter", MeterProtocol::Unknown, 0x40, "27", false, "-"},
    {"unknown_request_type", E410, 0x41, "27", false, "-"},
    {"clock_setting_with_a_time", E410, 0x02, "00000001", false, "-"},
    {"clock_setting_too_short", E410, 0x02, "000000", false, "-"},
};

class MeterAnswers : public testing::TestWithParam<Case> {};

// Refusal is decided while parsing, so rows marked "-" never reach MeterAnswer(). The framed
// protocols wrap the plain answer: E-410F puts four zero bytes before it, E-440F one, and both add
// a two-byte CRC.
TEST_P(MeterAnswers, HaveTheLayoutTheTableDecodes) {
    const Case& c = GetParam();
    const auto request = ParseMeterRequest(c.protocol, c.type, Bytes(c.request));
    if (std::string(c.answer) == "-") {
        EXPECT_FALSE(request);
        return;
    }
    ASSERT_TRUE(request);
    const TellingReadings readings;
    MeterMoment m;
    // The meter number does not influence the expected bytes, since TellingReadings ignores it.
    m.meter = 0x0012A0B1;
    m.readings = &readings;
    m.at = kAt;
    m.meter_time = kMeterTime;
    m.relay_off = c.relay_off;
    EXPECT_EQ(Hex(MeterAnswer(c.protocol, *request, m)), c.answer);
}

// The row name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Layouts, MeterAnswers, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MeterProtocol, FramedRequestsOfTheRequestTableCarryModbusCrcs) {
    // The framed rows of the program's request table: the CRC of everything before it.
    for (const char* framed : {"0000000021E418", "0000000027641A", "0000000026A5DA", "0004007300",
                               "000500069027", "000811008DB6"}) {
        const auto bytes = Bytes(framed);
        // The last two bytes are the CRC itself and are left out of the calculation.
        const std::uint16_t crc = Crc16Modbus(bytes.data(), bytes.size() - 2);
        // The low byte is sent first: a CRC of 0x18E4 ends the frame as E4 18.
        EXPECT_EQ(bytes[bytes.size() - 2], crc & 0xFF) << framed;
        EXPECT_EQ(bytes.back(), crc >> 8) << framed;
    }
}

TEST(MeterProtocol, NamesAndPlatformCodes) {
    // Each row is checked in both directions, from name to protocol and back, and for its platform
    // code. The codes are not consecutive, 1 and 2 for the plain protocols and 5 and 6 for the
    // framed ones.
    for (const auto& [name, protocol, platform] :
         std::vector<std::tuple<const char*, MeterProtocol, int>>{
             {"E-410", E410, 1}, {"E-440", E440, 2}, {"E-410F", E410F, 5}, {"E-440F", E440F, 6}}) {
        EXPECT_EQ(MeterProtocolByName(name), protocol);
        EXPECT_EQ(MeterProtocolName(protocol), name);
        EXPECT_EQ(PlatformCode(protocol), platform);
    }
    EXPECT_EQ(MeterProtocolByName("XXX"), MeterProtocol::Unknown);
    EXPECT_EQ(MeterProtocolByName("e-410"), MeterProtocol::Unknown);  // the program's spelling only
}

}  // namespace
}  // namespace zentyl::sim
