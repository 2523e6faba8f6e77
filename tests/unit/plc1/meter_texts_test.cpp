/*
 * These tests pin the command texts built for meters, byte for byte. A short command becomes one
 * RUN image, a long one is cut into a D8 frame followed by D9 frames of four bytes each, and a
 * tariff schedule becomes the HEX of an EM_LONG_COMMAND. Addresses go low byte first, so 0x1005
 * appears as 0510.
 */
#include "core/plc1/meter_texts.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/model/node.h"

namespace zentyl {
namespace {

using Lines = std::vector<std::string>;

TEST(MeterFrameText, ShortCommandImageFromSenderOn) {
    EXPECT_EQ(MeterFrameText(0x1005, {0xDC, 0x05, 0x10, 0x1A, 0x02}, false),
              "TYPE=COMMAND; RUN=FFFF051005DC05101A02");
    EXPECT_EQ(MeterFrameText(0x1FFF, {0xDB, 0xFF, 0x1F, 0x00, 0x00}, true),
              "TYPE=COMMAND; RUN=FFFFFF1F05DBFF1F0000; ANSWER=YES");
}

TEST(SplitLongCommand, BlockOfFiveBytesToMeterThree) {
    // The D8 frame carries the meter address, the type 20 and the number of groups, 03. Five data
    // bytes need three of padding, so that together with the pad count and the CRC-24 they fill
    // twelve bytes, exactly three groups.
    const Lines lines = SplitLongCommand(3, 0x20, "01 02 03 04 05", false);
    // Block 01 02 03 04 05 | pad 00 00 00 | count 03 | CRC-24 91 DA 1C: three groups.
    const Lines expected = {
        "TYPE=COMMAND; RUN=FFFF031005D803102003",
        "TYPE=COMMAND; RUN=FFFF031005D901020304",
        "TYPE=COMMAND; RUN=FFFF031005D905000000",
        "TYPE=COMMAND; RUN=FFFF031005D90391DA1C",
    };
    EXPECT_EQ(lines, expected);
}

TEST(SplitLongCommand, AllMetersWithoutPaddingAndWithAnswer) {
    // Meter -1 addresses 1FFF. The two data bytes take two zero bytes of padding, hence the count
    // 02 ahead of the CRC, and ANSWER=YES is repeated on each line.
    const Lines lines = SplitLongCommand(-1, 1, "AABB", true);
    const Lines expected = {
        "TYPE=COMMAND; RUN=FFFFFF1F05D8FF1F0102; ANSWER=YES",
        "TYPE=COMMAND; RUN=FFFFFF1F05D9AABB0000; ANSWER=YES",
        "TYPE=COMMAND; RUN=FFFFFF1F05D902A3FC39; ANSWER=YES",
    };
    EXPECT_EQ(lines, expected);
}

TEST(LongCommandData, OddLengthEndsInAThreeDigitGroup) {
    // An odd digit count makes the last group BBC, of which the low byte BC stays.
    EXPECT_EQ(LongCommandData("AABBC"), (std::vector<std::uint8_t>{0xAA, 0xBC}));
    EXPECT_EQ(LongCommandData(" AA BB CC "), (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(LongCommandData("ABC"), (std::vector<std::uint8_t>{0xBC}));
}

TEST(SplitLongCommand, RefusesMalformedOrOverlongHex) {
    EXPECT_THROW(SplitLongCommand(-1, 0, "AAZZ", false), std::invalid_argument);
    const std::string longest(kMaxLongCommandData * 2, 'A');
    // One D8 frame and 255 groups: the group count still fits its single byte.
    EXPECT_EQ(SplitLongCommand(-1, 0, longest, false).size(), 256u);
    EXPECT_THROW(SplitLongCommand(-1, 0, longest + "AA", false), std::invalid_argument);
}

struct SetTtCase {
    const char* name;
    const char* props;
    const char* expected;
};

class SetTtTextTest : public ::testing::TestWithParam<SetTtCase> {};

TEST_P(SetTtTextTest, BuildsTariffSchedule) {
    TNode command;
    command.SetPropsText(GetParam().props);
    EXPECT_EQ(SetTtCommandText(command), GetParam().expected);
}

// A switching point is two bytes: minutes, then the hour with the tariff number less one in the
// top three bits. T2=23:30 gives 1E and 37, since 23 + 32 = 0x37. The month mask follows, low byte
// first, then the day mask; without M and D they are FF0F and FF. M=1,2,3 sets bits 1 to 3, giving
// 0E00.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetTtTextTest,
    ::testing::Values(
        SetTtCase{"TwoPointsAllMonthsAllDays", "RUN=EM_SET_TT\nT1=07:00\nT2=23:30",
                  "TYPE=COMMAND; RUN=EM_LONG_COMMAND; TYPE_HEX=10; HEX=00071E37FF0FFF"},
        SetTtCase{"MonthListSetsItsBits", "RUN=EM_SET_TT\nM=1,2,3\nD=0",
                  "TYPE=COMMAND; RUN=EM_LONG_COMMAND; TYPE_HEX=10; HEX=0E0001"},
        SetTtCase{"MonthTenAlsoSetsZeroAndOne", "RUN=EM_SET_TT\nM=10\nD=ALL",
                  "TYPE=COMMAND; RUN=EM_LONG_COMMAND; TYPE_HEX=10; HEX=0304FF"},
        SetTtCase{"DeviceAndAnswerCarriedOver", "RUN=EM_SET_TT\nDEVICE=7\nANSWER=YES\nT4=01:02",
                  "TYPE=COMMAND; RUN=EM_LONG_COMMAND; TYPE_HEX=10; DEVICE=7; HEX=0261FF0FFF; "
                  "ANSWER=YES"},
        SetTtCase{"TenCountsAsTariffOneWithUnreadableTime", "T10=07:00",
                  "TYPE=COMMAND; RUN=EM_LONG_COMMAND; TYPE_HEX=10; HEX=0000FF0FFF"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentyl
