/*
 * Checks how a mailbox turns the stored answers of its SEGMENT children into the text of a table
 * cell and into an ASQ data string. Most tests are tables of cases: a case gives the protocol, the
 * segments and the column, MailboxFixture builds the nodes, and the result is compared as text.
 * The search goes through the segments in order, picks by command and date, and decodes the answer
 * by protocol. A bare "****" means no dated answer matched, a stamped "****" that one matched but
 * holds no such value, and "----" that its content is unreadable or unset.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/model/node.h"
#include "core/table/asq_data.h"
#include "core/table/cell_context.h"
#include "core/table/cell_routines.h"
#include "core/table/mailbox_cell.h"
#include "tests/unit/table/mailbox_data.h"

namespace zentyl {
namespace {

using namespace zentyl::testing;

// The target moment during Cell(). Columns that leave out M or Y take its month or year, so
// answers from March 2011 match by default and M=-1 asks for February 2011.
const DateTime kMarch2011 = DateTime::FromCalendar({2011, 3, 15, 10, 0, 0, 0});
// Six hexadecimal bytes: second, minute, hour, day less one, month less one, year less 2000. Here
// 1E is 30 minutes, 0C is 12 hours, 04 is the 5th, 01 is February and 0B is 2011.
constexpr const char* kFebruary5th = "001E0C04010B";  // 05.02.2011 12:30:00

// E-410 tariffs are decimal digits counted in hundredths, so 00012345 shows as 123.45 and the sum
// of both tariffs as 133.45.
const std::string kE410Energy = E410Energy("00012345", "00001000");  // T1 123.45, T2 10.00
// E-440 readings are binary, low byte first, counted in thousandths: 1234 is 0x04D2, stored as D2
// 04, and shows rounded to two places as 1.23.
const std::string kE440T2 = E440Day(E440Reading(1234));              // 00 00 D2 04 ...
// Four registers, T1 to T4, covering each kind: two that are set, one unset (FFFFFFFF) and one
// that really reads zero. The sum is 2345678 + 876543 = 3222221, shown as 3222.22, with the unset
// register left out.
const std::string kE440Whole =
    E440Whole(E440Reading(2345678), E440Reading(876543), "FFFFFFFF", E440Reading(0));

// A mailbox below a concentrator, with SEGMENT children, and a column.
struct MailboxFixture {
    // These initialisers run in the order of declaration and each node is created below the one
    // before, so root must stay first and concentrator ahead of mailbox.
    std::unique_ptr<TNode> root = TNode::CreateRoot();
    TNode* concentrator = TNode::Create(*root);
    TNode* mailbox = TNode::Create(*concentrator);
    // Stands outside the tree: the cell routine gets it as a separate argument and reads the
    // selector and month from it.
    TNode column;
    // Each string in children is the property text of one new node below the mailbox, created in
    // the given order. That order matters, because the search goes from first to last and several
    // cases put a damaged or unsuitable answer ahead of a good one.
    MailboxFixture(const std::string& mailbox_props, const std::vector<std::string>& children,
                   const std::string& column_props = "") {
        concentrator->SetPropsText("TYPE=PLC_II_CONCENTRATOR");
        // The caller's text follows the TYPE line, so it may be empty or hold further lines such
        // as PROTOCOL.
        mailbox->SetPropsText("TYPE=MAILBOX\n" + mailbox_props);
        for (const std::string& child : children)
            TNode::Create(*mailbox)->SetPropsText(child);
        column.SetPropsText(column_props);
    }
    // Computes the cell afresh on each call, so a test may change properties of the nodes after
    // construction and still see them take effect.
    std::string Cell() {
        // The target time must be in force while MailboxCell runs; the scope lives until the
        // result has been computed. Without it, columns with no month or year would depend on some
        // other target time.
        const TargetTimeScope scope(kMarch2011);
        return MailboxCell(*mailbox, column);
    }
};

// One row of a case table: what the mailbox holds, what the column asks for, and the exact cell
// text, including the tab between stamp and value.
struct CellCase {
    // Becomes the last part of the test's name, so it must be unique within its suite and hold
    // only letters, digits and underscores.
    const char* name;
    // Empty means that the mailbox has no PROTOCOL property at all, which differs from naming an
    // unknown protocol: the first gives a bare "****", the second a stamped one.
    std::string protocol;
    // Property texts in search order. The Segment helper adds the usual 5 March stamp unless a
    // third argument replaces it; an empty third argument stands for an answer without a date.
    std::vector<std::string> segments;
    // Property lines of the column: FILTER chooses the value, M and Y the month and year. An empty
    // text asks for the current energy sum of the target month.
    std::string column;
    std::string expected;
};

// Test listings name a case by its name alone.
void PrintTo(const CellCase& c, std::ostream* os) {
    *os << c.name;
}

// Carries the Energy, Commands and Damaged suites. In the last one, an answer of the wrong length
// or not in hexadecimal ends the search with its own stamp, even when a good answer follows. A
// segment whose time stamp is unreadable is passed over instead, so the next one can still supply
// the value.
class MailboxCellText : public ::testing::TestWithParam<CellCase> {};

TEST_P(MailboxCellText, ForSelectorAndMonth) {
    const CellCase& c = GetParam();
    // With an empty protocol the property is left out rather than set to nothing.
    MailboxFixture f(c.protocol.empty() ? "" : "PROTOCOL=" + c.protocol, c.segments, c.column);
    EXPECT_EQ(f.Cell(), c.expected);
}

// Puts the stamp of 5 March 12:30 in front of a value, matching what segments carry by default.
// Cases whose answer has another date write the stamp out in full.
std::string Stamped(const std::string& value) {
    return "05.03 12:30\t" + value;
}

// The selector's suffix must match the command's: T1/D reads GET_ENERGY/D and ignores the plain
// and /M answers. E-440 day answers name their tariff in the command, so an answer for another
// tariff keeps its stamp as "****" while the search goes on for a better one. Sums skip what can't
// be read: E-410 with one non-decimal tariff gives 123.45, and E-440 gives "----" only when all
// four registers are unset. The framed protocols first drop a head, one byte for E-440F and four
// for E-410F, and two check bytes at the end.
INSTANTIATE_TEST_SUITE_P(
    Energy, MailboxCellText,
    ::testing::Values(
        CellCase{"E410DayTariff1",
                 "E-410",
                 {Segment("GET_ENERGY/D", kE410Energy)},
                 "FILTER=T1/D\nM=3\nY=2011",
                 Stamped("123.45")},
        CellCase{"E410DaySumOfTariffs",
                 "E-410",
                 {Segment("GET_ENERGY/D", kE410Energy)},
                 "FILTER=SUM/D\nM=3\nY=2011",
                 Stamped("133.45")},
        CellCase{"E410OtherMonth",
                 "E-410",
                 {Segment("GET_ENERGY/D", kE410Energy)},
                 "FILTER=T1/D\nM=4\nY=2011",
                 "****"},
        CellCase{"E410OtherYear",
                 "E-410",
                 {Segment("GET_ENERGY/D", kE410Energy, kMarch2010)},
                 "FILTER=T1/D\nM=3",
                 "****"},
        CellCase{"PreviousMonthFindsTheOlderAnswer",
                 "E-410",
                 {Segment("GET_ENERGY/D", kE410Energy),
                  Segment("GET_ENERGY/D", E410Energy("00000700", "00000000"), kFebruary5th)},
                 "FILTER=T1/D\nM=-1",
                 "05.02 12:30\t7.00"},
        CellCase{"DefaultsAreSumOfTheTargetMonth",
                 "E-410",
                 {Segment("GET_ENERGY", kE410Energy)},
                 "",
                 Stamped("133.45")},
        CellCase{"E410TariffNotDecimalCountsZero",
                 "E-410",
                 {Segment("GET_ENERGY", E410Energy("00012345", "0000A000"))},
                 "FILTER=T2",
                 Stamped("0.00")},
        CellCase{"E410SumSkipsTheNonDecimalTariff",
                 "E-410",
                 {Segment("GET_ENERGY", E410Energy("00012345", "0000A000"))},
                 "FILTER=SUM",
                 Stamped("123.45")},
        CellCase{"E410MonthAnswer",
                 "E-410",
                 {Segment("GET_ENERGY/M", kE410Energy)},
                 "FILTER=T2/M",
                 Stamped("10.00")},
        CellCase{"MonthSelectorIgnoresDayAnswer",
                 "E-410",
                 {Segment("GET_ENERGY/D", kE410Energy)},
                 "FILTER=T1/M",
                 "****"},
        CellCase{"CurrentSelectorIgnoresDayAnswer",
                 "E-410",
                 {Segment("GET_ENERGY/D", kE410Energy)},
                 "FILTER=T1",
                 "****"},
        CellCase{"E440DayTariff2",
                 "E-440",
                 {Segment("GET_ENERGY.T2/D", kE440T2)},
                 "FILTER=T2/D",
                 Stamped("1.23")},
        CellCase{"E440OtherTariffKeepsItsStamp",
                 "E-440",
                 {Segment("GET_ENERGY.T2/D", kE440T2)},
                 "FILTER=T1/D",
                 Stamped("****")},
        CellCase{"E440OtherTariffSearchGoesOn",
                 "E-440",
                 {Segment("GET_ENERGY.T2/D", kE440T2),
                  Segment("GET_ENERGY.T1/D", E440Day(E440Reading(4567)), kMarch6th0815)},
                 "FILTER=T1/D",
                 "06.03 08:15\t4.57"},
        CellCase{"E440SumNotInATariffAnswer",
                 "E-440",
                 {Segment("GET_ENERGY.T2/D", kE440T2)},
                 "FILTER=SUM/D",
                 Stamped("****")},
        CellCase{"E440DaySum",
                 "E-440",
                 {Segment("GET_ENERGY.SUM/D", E440Day(E440Reading(3222221)))},
                 "FILTER=SUM/D",
                 Stamped("3222.22")},
        CellCase{"E440PlainDayRunGivesNoTariff",
                 "E-440",
                 {Segment("GET_ENERGY/D", kE440T2)},
                 "FILTER=T2/D",
                 Stamped("****")},
        CellCase{"E440WholeTariff1",
                 "E-440",
                 {Segment("GET_ENERGY", kE440Whole)},
                 "FILTER=T1",
                 Stamped("2345.68")},
        CellCase{"E440WholeTariff2",
                 "E-440",
                 {Segment("GET_ENERGY", kE440Whole)},
                 "FILTER=T2",
                 Stamped("876.54")},
        CellCase{"E440UnsetRegisterIsNoReading",
                 "E-440",
                 {Segment("GET_ENERGY", kE440Whole)},
                 "FILTER=T3",
                 Stamped("----")},
        CellCase{"E440ZeroReading",
                 "E-440",
                 {Segment("GET_ENERGY", kE440Whole)},
                 "FILTER=T4",
                 Stamped("0.00")},
        CellCase{"E440SumLeavesOutUnsetRegisters",
                 "E-440",
                 {Segment("GET_ENERGY", kE440Whole)},
                 "FILTER=SUM",
                 Stamped("3222.22")},
        CellCase{"E440SumOfNoRegisters",
                 "E-440",
                 {Segment("GET_ENERGY", E440Whole("FFFFFFFF", "FFFFFFFF", "FFFFFFFF", "FFFFFFFF"))},
                 "FILTER=SUM",
                 Stamped("----")},
        CellCase{"E440FramedDropsHeadAndCheck",
                 "E-440F",
                 {Segment("GET_ENERGY.T2/D", "AA" + kE440T2 + "BBBB")},
                 "FILTER=T2/D",
                 Stamped("1.23")},
        CellCase{"E410FramedDropsHeadAndCheck",
                 "E-410F",
                 {Segment("GET_ENERGY", "01020304" + kE410Energy + "BBBB")},
                 "FILTER=T1",
                 Stamped("123.45")},
        CellCase{"OtherProtocolGivesNoEnergy",
                 "XXX",
                 {Segment("GET_ENERGY", kE410Energy)},
                 "FILTER=T1",
                 Stamped("****")},
        CellCase{
            "UnknownSelector", "E-410", {Segment("GET_ENERGY", kE410Energy)}, "FILTER=T5", "****"}),
    [](const auto& info) { return std::string(info.param.name); });

// E-440 power keeps the sign in the top bit of the first byte, whose low bits lead the number; the
// other bytes follow low first. 811027 is therefore minus 0x012710 = 75536 hundredths, or -755.36,
// and 800000 must show without a minus sign. E-410 power 0123 counts in tens, giving 1230.00. A
// clock is compared with the answer's stamp: 12:30:12 against 12:30:00 gives "+ 0:00:12", 4:59 is
// still a difference, and from five minutes on the full date and time appear. CLOCK_SETUP is read
// the same way for any protocol, while the other selectors depend on it.
INSTANTIATE_TEST_SUITE_P(Commands, MailboxCellText,
                         ::testing::Values(CellCase{"E440NegativePower",
                                                    "E-440",
                                                    {Segment("GET_POWER", "811027")},
                                                    "FILTER=POWER",
                                                    Stamped("-755.36")},
                                           CellCase{"E440Power",
                                                    "E-440",
                                                    {Segment("GET_POWER", "002454")},
                                                    "FILTER=POWER",
                                                    Stamped("215.40")},
                                           CellCase{"E440NegativeZeroPower",
                                                    "E-440",
                                                    {Segment("GET_POWER", "800000")},
                                                    "FILTER=POWER",
                                                    Stamped("0.00")},
                                           CellCase{"E440PowerNotMeasured",
                                                    "E-440",
                                                    {Segment("GET_POWER", "8FFFFF")},
                                                    "FILTER=POWER",
                                                    Stamped("****")},
                                           CellCase{"E410Power",
                                                    "E-410",
                                                    {Segment("GET_POWER", "260123")},
                                                    "FILTER=POWER",
                                                    Stamped("1230.00")},
                                           CellCase{"E410PowerNotDecimal",
                                                    "E-410",
                                                    {Segment("GET_POWER", "26AB12")},
                                                    "FILTER=POWER",
                                                    Stamped("----")},
                                           CellCase{"OtherProtocolPower",
                                                    "XXX",
                                                    {Segment("GET_POWER", "260123")},
                                                    "FILTER=POWER",
                                                    Stamped("****")},
                                           CellCase{"E410ClockAhead",
                                                    "E-410",
                                                    {Segment("GET_TIMEDATE", "2100123012050311")},
                                                    "FILTER=TIMEDATE",
                                                    Stamped("+ 0:00:12")},
                                           CellCase{"E410ClockJustUnderFiveMinutesBehind",
                                                    "E-410",
                                                    {Segment("GET_TIMEDATE", "2100122501050311")},
                                                    "FILTER=TIMEDATE",
                                                    Stamped("- 0:04:59")},
                                           CellCase{"E410ClockFiveMinutesAhead",
                                                    "E-410",
                                                    {Segment("GET_TIMEDATE", "2100123500050311")},
                                                    "FILTER=TIMEDATE",
                                                    Stamped("05.03.2011 12:35:00")},
                                           CellCase{"E410ClockTenMinutesBehind",
                                                    "E-410",
                                                    {Segment("GET_TIMEDATE", "2100122000050311")},
                                                    "FILTER=TIMEDATE",
                                                    Stamped("05.03.2011 12:20:00")},
                                           CellCase{"E440ClockBehind",
                                                    "E-440",
                                                    {Segment("GET_TIMEDATE", "5029120505031100")},
                                                    "FILTER=TIMEDATE",
                                                    Stamped("- 0:00:10")},
                                           CellCase{"E440ClockOnAnotherDay",
                                                    "E-440",
                                                    {Segment("GET_TIMEDATE", "0030120404031100")},
                                                    "FILTER=TIMEDATE",
                                                    Stamped("04.03.2011 12:30:00")},
                                           CellCase{"ClockMonth13",
                                                    "E-410",
                                                    {Segment("GET_TIMEDATE", "2100123000051311")},
                                                    "FILTER=TIMEDATE",
                                                    Stamped("----")},
                                           CellCase{"ClockFebruary30th",
                                                    "E-410",
                                                    {Segment("GET_TIMEDATE", "2100123000300211")},
                                                    "FILTER=TIMEDATE",
                                                    Stamped("----")},
                                           CellCase{"ClockNotDecimal",
                                                    "E-440",
                                                    {Segment("GET_TIMEDATE", "5A29120505031100")},
                                                    "FILTER=TIMEDATE",
                                                    Stamped("----")},
                                           CellCase{"ClockSetupOk",
                                                    "E-410",
                                                    {Segment("SET_TIMEDATE", "00")},
                                                    "FILTER=CLOCK_SETUP",
                                                    Stamped("OK")},
                                           CellCase{"ClockSetupFailed",
                                                    "E-440",
                                                    {Segment("SET_TIMEDATE", "01")},
                                                    "FILTER=CLOCK_SETUP",
                                                    Stamped("Ошибка")},
                                           CellCase{"ClockSetupAnyProtocol",
                                                    "XXX",
                                                    {Segment("SET_TIMEDATE", "00")},
                                                    "FILTER=CLOCK_SETUP",
                                                    Stamped("OK")},
                                           CellCase{"ClockSetupLengthAnyProtocol",
                                                    "XXX",
                                                    {Segment("SET_TIMEDATE", "0000")},
                                                    "FILTER=CLOCK_SETUP",
                                                    Stamped("****")},
                                           CellCase{"E410RelayLimited",
                                                    "E-410",
                                                    {Segment("GET_RELAY_STATE", "6D55")},
                                                    "FILTER=RELAY_STATE",
                                                    Stamped("Лим.")},
                                           CellCase{"E410RelayOff",
                                                    "E-410",
                                                    {Segment("GET_RELAY_STATE", "6DAA")},
                                                    "FILTER=RELAY_STATE",
                                                    Stamped("Выкл.")},
                                           CellCase{"E410RelayOn",
                                                    "E-410",
                                                    {Segment("GET_RELAY_STATE", "6D00")},
                                                    "FILTER=RELAY_STATE",
                                                    Stamped("Вкл.")},
                                           CellCase{"E440RelayOff",
                                                    "E-440",
                                                    {Segment("GET_RELAY_STATE", "1802")},
                                                    "FILTER=RELAY_STATE",
                                                    Stamped("Выкл.")},
                                           CellCase{"E440RelayOn",
                                                    "E-440",
                                                    {Segment("GET_RELAY_STATE", "1801")},
                                                    "FILTER=RELAY_STATE",
                                                    Stamped("Вкл.")},
                                           CellCase{"E410TariffsSet",
                                                    "E-410",
                                                    {Segment("EM_SET_TT", "78")},
                                                    "FILTER=TT_SETUP",
                                                    Stamped("OK")},
                                           CellCase{"E410TariffsNotSet",
                                                    "E-410",
                                                    {Segment("EM_SET_TT", "00")},
                                                    "FILTER=TT_SETUP",
                                                    Stamped("****")},
                                           CellCase{"E440TariffsSet",
                                                    "E-440",
                                                    {Segment("EM_SET_TT", "00")},
                                                    "FILTER=TT_SETUP",
                                                    Stamped("OK")},
                                           CellCase{"E410SummerTimeOn",
                                                    "E-410",
                                                    {Segment("DLS_EN", "05")},
                                                    "FILTER=DLS_SETUP",
                                                    Stamped("OK")},
                                           CellCase{"E440SummerTimeOff",
                                                    "E-440",
                                                    {Segment("DLS_DIS", "00")},
                                                    "FILTER=DLS_SETUP",
                                                    Stamped("OK")},
                                           CellCase{"E440SummerTimeRefused",
                                                    "E-440",
                                                    {Segment("DLS_DIS", "01")},
                                                    "FILTER=DLS_SETUP",
                                                    Stamped("****")},
                                           CellCase{"OtherProtocolRelay",
                                                    "E-999",
                                                    {Segment("GET_RELAY_STATE", "6D55")},
                                                    "FILTER=RELAY_STATE",
                                                    Stamped("****")}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stored answers that are damaged or incomplete never stop the table.
INSTANTIATE_TEST_SUITE_P(
    Damaged, MailboxCellText,
    ::testing::Values(
        CellCase{"WrongLengthStopsTheSearch",
                 "E-410",
                 {Segment("GET_ENERGY/D", kE410Energy.substr(2), kMarch6th0815),
                  Segment("GET_ENERGY/D", kE410Energy)},
                 "FILTER=T1/D",
                 "06.03 08:15\t****"},
        CellCase{
            "ShortAnswer", "E-440", {Segment("GET_POWER", "81")}, "FILTER=POWER", Stamped("****")},
        CellCase{"NotHexadecimalStopsTheSearch",
                 "E-410",
                 {Segment("GET_ENERGY/D", std::string(34, 'Z'), kMarch6th0815),
                  Segment("GET_ENERGY/D", kE410Energy)},
                 "FILTER=T1/D",
                 "06.03 08:15\t----"},
        CellCase{"NotHexadecimalCommandAnswer",
                 "E-410",
                 {Segment("SET_TIMEDATE", "0G")},
                 "FILTER=CLOCK_SETUP",
                 Stamped("----")},
        CellCase{"FramedShorterThanItsFrame",
                 "E-410F",
                 {Segment("GET_ENERGY", "0102")},
                 "FILTER=T1",
                 Stamped("****")},
        CellCase{"TimeStampNotHexadecimal",
                 "E-410",
                 {Segment("GET_ENERGY", kE410Energy, "ZZ1E0C04020B"),
                  Segment("GET_ENERGY", E410Energy("00000100", "00000000"), kMarch6th0815)},
                 "FILTER=T1",
                 "06.03 08:15\t1.00"},
        CellCase{"TimeStampShort",
                 "E-410",
                 {Segment("GET_ENERGY", kE410Energy, "001E0C")},
                 "FILTER=T1",
                 "****"},
        CellCase{"TimeStampMonth13",
                 "E-410",
                 {Segment("GET_ENERGY", kE410Energy, "001E0C040C0B")},
                 "FILTER=T1\nM=13",
                 "****"},
        CellCase{"TimeStampFebruary30th",
                 "E-410",
                 {Segment("GET_ENERGY", kE410Energy, "001E0C1D010B")},
                 "FILTER=T1\nM=2",
                 "****"},
        CellCase{"TimeStampHour24",
                 "E-410",
                 {Segment("GET_ENERGY", kE410Energy, "001E1804020B")},
                 "FILTER=T1",
                 "****"},
        CellCase{"NoProtocol", "", {Segment("GET_ENERGY", kE410Energy)}, "FILTER=T1", "****"},
        CellCase{"NoAnswerYet", "E-410", {Segment("GET_ENERGY", "", "")}, "FILTER=T1", "****"},
        CellCase{
            "NoTimeStamp", "E-410", {Segment("GET_ENERGY", kE410Energy, "")}, "FILTER=T1", "****"},
        CellCase{"NotASegment",
                 "E-410",
                 {"TYPE=COMMAND\nRUN=GET_ENERGY\nANS=" + kE410Energy +
                  "\nTIMEDATE=" + std::string(kMarch5th1230)},
                 "FILTER=T1",
                 "****"}),
    [](const auto& info) { return std::string(info.param.name); });

// A stamp must be a date and time the calendar has: February 29th only in leap years (2000 is
// one, 2100 is none).
TEST(SegmentTime, OnlyRealDatesAndTimes) {
    // The day and month bytes count from zero and the year from 2000: in 001E0C1C010C, 1C is 28
    // and so the 29th, 01 is February and 0C is 2012. In 001E0C1C0164, 64 is 100 and so 2100. The
    // fields need checking together, since a day byte of 1E is right for December but not for
    // April.
    const struct {
        const char* timedate;
        // Whether ReadSegmentTime must give a time; false expects an empty result, not some nearby
        // date.
        bool real;
    } cases[] = {
        {"001E0C1C010C", true},   // 29.02.2012 12:30:00
        {"001E0C1C010B", false},  // 29.02.2011
        {"001E0C1C0100", true},   // 29.02.2000
        {"001E0C1C0164", false},  // 29.02.2100
        {"001E0C1E030B", false},  // 31.04.2011
        {"3B3B171E0B0B", true},   // 31.12.2011 23:59:59
        {"3C3B171E0B0B", false},  // second 60
        {"001E180404FF", false},  // hour 24
        {"001E0C04020", false},   // too short
        {"001E0C04020G", false},  // not hexadecimal
    };
    // The stamp is added to the failure message because the cases have no names and would
    // otherwise look alike.
    for (const auto& c : cases)
        EXPECT_EQ(ReadSegmentTime(c.timedate).has_value(), c.real) << c.timedate;
}

// Neither the mailbox nor the segment states what the search needs. The protocol comes from
// CHILD.PROTOCOL on the concentrator and the segment's type from CHILD.TYPE on the mailbox, so the
// search has to look up inherited values, not just a node's own properties.
TEST(MailboxCell, ProtocolAndSegmentTypeAreInherited) {
    // Written out by hand instead of through Segment, because the child must have no TYPE of its
    // own.
    MailboxFixture f("", {"RUN=GET_ENERGY\nANS=" + kE410Energy + "\nTIMEDATE=" + kMarch5th1230},
                     "FILTER=T1");
    // Set after the nodes exist, so inheritance has to be worked out when the cell is read, not
    // when a node is created.
    f.concentrator->SetPropsText("TYPE=PLC_II_CONCENTRATOR\nCHILD.PROTOCOL=E-410");
    f.mailbox->SetProp("CHILD.TYPE", "SEGMENT");
    EXPECT_EQ(f.Cell(), Stamped("123.45"));
}

// Follows one value through the layers: the routine table must give MailboxCell for the MAILBOX
// type, GetCellText must reach it from the node and column, and FindSegmentValue must return the
// same text when called directly.
TEST(MailboxCell, IsTheRegisteredMailboxRoutine) {
    // The lookup below depends on this call having filled the routine table.
    RegisterTableCellRoutines();
    MailboxFixture f("PROTOCOL=E-440", {Segment("GET_POWER", "811027")},
                     "VALUE=BINDATA\nFILTER=POWER\nM=3\nY=2011");
    // Starts as false, so the later check proves that the lookup set it.
    bool found = false;
    EXPECT_EQ(LookupCellRoutine("MAILBOX", found), &MailboxCell);
    EXPECT_TRUE(found);
    // GetCellText is called here without the fixture's Cell(), so the test has to set the target
    // time itself.
    const TargetTimeScope scope(kMarch2011);
    EXPECT_EQ(GetCellText(*f.mailbox, f.column), Stamped("-755.36"));
    // The year is passed as two digits and the month counts from one: 11 and 3 stand for March
    // 2011.
    EXPECT_EQ(FindSegmentValue(11, 3, "POWER", *f.mailbox), Stamped("-755.36"));
    // With -1 for both, the first suitable answer is taken whatever its date.
    EXPECT_EQ(FindSegmentValue(-1, -1, "POWER", *f.mailbox), Stamped("-755.36"));
    // The only answer is from March, so asking for April finds nothing, not even a stamp to show.
    EXPECT_EQ(FindSegmentValue(11, 4, "POWER", *f.mailbox), "****");
}

// FindSegmentValue has two stamp formats. Energy searched with no year and no month gets the
// compact one, with the full year and the seconds, which are the date and time an ASQ string
// carries. Other calls get the short stamp used in cells.
TEST(MailboxCell, AsqSearchCarriesTheCompactStampOnEnergyOnly) {
    MailboxFixture f("PROTOCOL=E-410", {Segment("GET_ENERGY", kE410Energy, kMarch6th0815),
                                        Segment("GET_POWER", "260123", kMarch6th0815)});
    // The stamp is 6 March 2011 at 08:15:45; the short form in the next check loses the year and
    // the 45 seconds.
    EXPECT_EQ(FindSegmentValue(-1, -1, "T1", *f.mailbox), "06032011 081545\t123.45");
    // Giving a month is enough to return to the short stamp, even with the year left open.
    EXPECT_EQ(FindSegmentValue(-1, 3, "T1", *f.mailbox), "06.03 08:15\t123.45");
    // Power keeps the short stamp although the search is just as open as the first one.
    EXPECT_EQ(FindSegmentValue(-1, -1, "POWER", *f.mailbox), "06.03 08:15\t1230.00");
}

// One row for the ASQ data string. There is no column, because the string is made from the mailbox
// alone and always with the same selector.
struct AsqCase {
    const char* name;
    std::string protocol;
    std::vector<std::string> segments;
    // Either the joined fields or kAsqNoData, which must also be the result when an answer exists
    // but can't be read.
    std::string expected;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// AsqCase. Without it, a listing would show the raw bytes of the struct.
void PrintTo(const AsqCase& c, std::ostream* os) {
    *os << c.name;
}

class MailboxAsq : public ::testing::TestWithParam<AsqCase> {};

// The string is asked for twice, directly and through a column with FILTER=ASQ_DATA, and both must
// agree. Only the second call runs under a target time, so the test also shows that the target
// month plays no part in the result.
TEST_P(MailboxAsq, DataString) {
    MailboxFixture f("PROTOCOL=" + GetParam().protocol, GetParam().segments, "FILTER=ASQ_DATA");
    EXPECT_EQ(MailboxAsqData(*f.mailbox), GetParam().expected);
    EXPECT_EQ(f.Cell(), GetParam().expected);
}

// The fields after the leading 0 are date, time, T1 and T2, with readings in thousandths taken
// from the two-place cell text: 2345678 shows as 2345.68 and so becomes 2345680. Only plain
// GET_ENERGY answers count, and the first dated one wins, so an April answer listed ahead of a
// March one is used. An unset T1 beside a set T2 counts as 0, but with all registers unset, or an
// answer that is damaged, undated or of an unknown protocol, the result is kAsqNoData, so a
// failure can't pass for a true reading of zero.
INSTANTIATE_TEST_SUITE_P(
    Strings, MailboxAsq,
    ::testing::Values(
        AsqCase{"E410Reading",
                "E-410",
                {Segment("GET_ENERGY", E410Energy("00012345", "00000750"), kMarch6th0815)},
                "0|06032011|081545|123450|7500"},
        AsqCase{"FirstEnergyAnswerWhateverItsMonth",
                "E-410",
                {Segment("GET_POWER", "260123"),
                 Segment("GET_ENERGY", E410Energy("00000100", "00000200"), kApril5th1230),
                 Segment("GET_ENERGY", kE410Energy)},
                "0|05042011|123000|1000|2000"},
        AsqCase{"E440Reading",
                "E-440",
                {Segment("GET_ENERGY", kE440Whole)},
                "0|05032011|123000|2345680|876540"},
        AsqCase{"E440UnsetTariff1CountsZero",
                "E-440",
                {Segment("GET_ENERGY",
                         E440Whole("FFFFFFFF", E440Reading(876543), "FFFFFFFF", "FFFFFFFF"))},
                "0|05032011|123000|0|876540"},
        AsqCase{"E440NoRegisterSet",
                "E-440",
                {Segment("GET_ENERGY", E440Whole("FFFFFFFF", "FFFFFFFF", "FFFFFFFF", "FFFFFFFF"))},
                kAsqNoData},
        AsqCase{"NoSegments", "E-410", {}, kAsqNoData},
        AsqCase{"OnlyDayAnswers",
                "E-440",
                {Segment("GET_ENERGY.T1/D", kE440T2), Segment("GET_ENERGY.T2/D", kE440T2)},
                kAsqNoData},
        AsqCase{"WrongLengthIsNoReadingOfZero",
                "E-410",
                {Segment("GET_ENERGY", kE410Energy.substr(2))},
                kAsqNoData},
        AsqCase{"NotHexadecimalIsNoReadingOfZero",
                "E-410",
                {Segment("GET_ENERGY", std::string(34, 'Z'))},
                kAsqNoData},
        AsqCase{"OtherProtocolIsNoReadingOfZero",
                "XXX",
                {Segment("GET_ENERGY", kE410Energy)},
                kAsqNoData},
        AsqCase{"UndatedAnswer",
                "E-410",
                {Segment("GET_ENERGY", kE410Energy, "FFFFFFFFFFFF")},
                kAsqNoData}),
    [](const auto& info) { return std::string(info.param.name); });

// A cell text, with or without its stamp, and the whole number of thousandths expected from it.
struct AsqValueCase {
    const char* name;
    const char* text;
    const char* expected;
};

void PrintTo(const AsqValueCase& c, std::ostream* os) {
    *os << c.name;
}

class AsqValueOf : public ::testing::TestWithParam<AsqValueCase> {};

// AsqValue works on text alone, so these cases need no nodes, protocol or target time.
TEST_P(AsqValueOf, Thousandths) {
    EXPECT_EQ(AsqValue(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AsqValueOf,
    ::testing::Values(AsqValueCase{"AfterTheStamp", "05.03 12:30\t123.45", "123450"},
                      AsqValueCase{"WithoutTab", "7.5", "7500"},
                      AsqValueCase{"NoValue", "05.03 12:30\t****", "0"},
                      AsqValueCase{"Dashes", "05.03 12:30\t----", "0"},
                      AsqValueCase{"Negative", "x\t-755.36", "-755360"},
                      AsqValueCase{"HalfRoundsDownToEven", "\t0.0025", "2"},
                      AsqValueCase{"HalfRoundsUpToEven", "\t0.0035", "4"},
                      AsqValueCase{"SmallNegativeIsZero", "\t-0.0004", "0"},
                      AsqValueCase{"AtMostSixteenCharacters", "\t12345678901234567",
                                   "1234567890123456000"},
                      AsqValueCase{"SecondTabIsNoNumber", "a\tb\t5", "0"},
                      AsqValueCase{"BlanksAround", "\t 1.5 ", "1500"},
                      AsqValueCase{"HugeIsZero", "\t1e308", "0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentyl
