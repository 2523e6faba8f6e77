/*
 * Checks how a PLC-I meter's stored bytes become table text, from the smallest step up. An addend
 * byte is recovered from its check bits, an 11-byte record is turned into a date and a number, and
 * a cell picks the record that fits the column's selector and month. The same records, or the text
 * lines of a DEXT meter, also feed the reading lines and the ASQ string. Cell tests build a column
 * and a meter from property text and take April 2011 as the current time. Several tests run one
 * input through two routes and demand equal results, so a change to one route must be matched in
 * the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/model/node.h"
#include "core/table/addend_code.h"
#include "core/table/asq_data.h"
#include "core/table/cell_number.h"
#include "core/table/meter_record.h"
#include "core/table/month.h"
#include "core/table/plc1_meter_cell.h"
#include "tests/unit/table/meter_data.h"

namespace zentyl {
namespace {

using testing::BinData;
using testing::Bytes;
using testing::Rec;

// A code word holds the addend in its low byte and the check bits in its high byte, and
// DecodeAddend takes them in that order. The word 0xD400 is 0xD401 with a data bit lost, so it
// still gives 1. The word 0x0007 is three bits away from the word for 0 and is given up.
TEST(AddendCode, DecodesWithinTwoBitErrors) {
    EXPECT_EQ(EncodeAddend(1), 0xD401);
    EXPECT_EQ(DecodeAddend(0x00, 0x00), 0);
    EXPECT_EQ(DecodeAddend(0x01, 0xD4), 1);
    EXPECT_EQ(DecodeAddend(0x00, 0xD4), 1);
    EXPECT_EQ(AddendDecodeTable()[0x0007], kAddendUndecodable);
    EXPECT_EQ(DecodeAddend(0x07, 0x00), 0);
    int decodable = 0;
    for (auto v : AddendDecodeTable())
        decodable += v != kAddendUndecodable;
    // A word of 16 bits has 1 + 16 + 120 = 137 words within two flipped bits, itself included. 256
    // addends times 137 is 35072, so the count also proves that no word lies within reach of two
    // different addends.
    EXPECT_EQ(decodable, 35072);
    for (int d = 0; d < 256; ++d) {
        const std::uint16_t w = EncodeAddend(static_cast<std::uint8_t>(d));
        EXPECT_EQ(DecodeAddend(w & 0xFF, (w >> 8) ^ 0x81), d);  // two check bits flipped
    }
    // Words without an error are told without the table: every word still decodes as it says.
    for (unsigned w = 0; w < 65536; ++w) {
        // An undecodable word gives addend 0, which a caller of DecodeAddend cannot tell from a
        // real 0; the table entry is what keeps the two apart.
        const std::uint16_t v = AddendDecodeTable()[w];
        ASSERT_EQ(DecodeAddend(w & 0xFF, w >> 8), v == kAddendUndecodable ? 0 : v) << w;
    }
}

// One record and the text it must give for a selector. An empty expected text means that the
// record does not answer.
struct RecordCase {
    const char* name;
    Rec record;
    const char* selector;
    // When set, the text shows the stored base without the addend, and 9990 stays 9990 instead of
    // wrapping.
    bool base_only;
    const char* expected;
};

// The leading :: is needed: inside zentyl, a plain "testing" finds the project's own
// zentyl::testing namespace, not GoogleTest.
class DecodeRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(DecodeRecord, Text) {
    const auto b = Bytes(GetParam().record);
    // The month and year asked for are fixed at March 2011, which is also the date a Rec has when
    // a case leaves it out. Cases that must miss by date therefore set their own month or year.
    EXPECT_EQ(DecodeMeterRecord(MeterRecord(b.data(), 11), GetParam().selector, 3, 11,
                                GetParam().base_only),
              GetParam().expected);
}

// Rec lists type, base, addend, day, month, year, hour, minute and the number shown in brackets,
// then four raw data bytes for types that read those. Base and addend add up modulo 10000: 9990 +
// 20 = 10010 shows as 0010. For the fine types the second number is the hundredths instead. Raw
// values have their low byte first: 0x10, 0x27, 0x01 is 10000 + 65536 = 75536, and the fourth byte
// 5 gives .05. Type 218 answers selectors as different as X and T1, and a state it has no text for
// leaves the text empty but keeps the hex code.
INSTANTIATE_TEST_SUITE_P(
    Types, DecodeRecord,
    ::testing::Values(
        RecordCase{"CounterWrapsAt10000",
                   {0, 9990, 20, 5, 3, 11, 12, 30, 7},
                   "T1",
                   false,
                   "05.03 12:30 (7)\t0010"},
        RecordCase{"BaseOnlyIgnoresAddend", {0, 9990, 20}, "T1", true, "01.03 00:00 (0)\t9990"},
        RecordCase{"OtherSelectorNoMatch", {0, 9990, 20}, "T2", false, ""},
        RecordCase{"SumType31", {31, 123, 0}, "SUM", false, "01.03 00:00 (0)\t0123"},
        RecordCase{"T4Type19", {19, 42, 1}, "T4", false, "01.03 00:00 (0)\t0043"},
        RecordCase{"FineValue", {14, 5, 7}, "TS", false, "01.03 00:00 (0)\t0005.07"},
        RecordCase{"FineValuePhaseB", {25, 5, 7}, "TS", false, "01.03 00:00 (0)\t05.07+B"},
        RecordCase{"FineValueLong", {30, 12345, 99}, "TS", false, "01.03 00:00 (0)\t12345.99"},
        RecordCase{"Reading24",
                   {64, 0, 0, 1, 3, 11, 0, 0, 0, {0x10, 0x27, 0x01, 5}},
                   "T1/00:00",
                   false,
                   "01.03 00:00 (0)\t75536.05"},
        RecordCase{"Reading24Absent",
                   {79, 0, 0, 1, 3, 11, 0, 0, 0, {255, 255, 255, 255}},
                   "SUM/00:00",
                   false,
                   "01.03 00:00 (0)\tнет данных"},
        RecordCase{"HalfHour",
                   {68, 0, 0, 1, 3, 11, 0, 0, 0, {9, 0x10, 0x01, 50}},
                   "30min",
                   false,
                   "01.03 00:00 (0)\t272.50"},
        RecordCase{"SerialNumberSigned",
                   {72, 0, 0, 1, 3, 11, 0, 0, 0, {0xFF, 0xFF, 0xFF, 0xFF}},
                   "SN",
                   false,
                   "01.03 00:00 (0)\t-1"},
        RecordCase{"Status",
                   {73, 0, 0, 1, 3, 11, 0, 0, 0, {0xCD, 0xAB, 0x01, 0x00}},
                   "STATUS",
                   false,
                   "01.03 00:00 (0)\tABCD/0001"},
        RecordCase{"ColdWater", {128, 1234, 0}, "COLD_A", false, "01.03 00:00 (0)\t123.4"},
        RecordCase{"Command218AnySelector",
                   {218, 0, 0, 1, 3, 11, 0, 0, 0, {2, 0x1A, 0, 0}},
                   "X",
                   false,
                   "01.03 00:00 (0)\tВыполнено (1Ah)"},
        RecordCase{"Command218UnknownState",
                   {218, 0, 0, 1, 3, 11, 0, 0, 0, {9, 0x0B, 0, 0}},
                   "T1",
                   false,
                   "01.03 00:00 (0)\t (0Bh)"},
        RecordCase{"Modem", {225, 0, 0}, "SUM", false, "01.03 00:00 (0)\tМодем ОК"},
        RecordCase{"UnknownType", {99, 5, 0}, "SUM", false, ""},
        RecordCase{"OtherMonth", {0, 5, 0, 1, 4}, "T1", false, ""},
        RecordCase{"OtherYear", {0, 5, 0, 1, 3, 10}, "T1", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A column for a selector and month keys, and a meter with properties.
struct CellFixture {
    TNode column, meter;
    CellFixture(std::string_view column_props, std::string_view meter_props) {
        column.SetPropsText(column_props);
        meter.SetPropsText(meter_props);
    }
};

// The current time for the cell tests. A column without M asks for April 2011, so a March record
// shows up just when the column names that month, as with M=-1 or M=3.
const DateTime kApril2011 = DateTime::FromCalendar({2011, 4, 15, 10, 0, 0, 0});

// The property texts are std::string because many are joined at run time from record hex; a const
// char* would point into a temporary that is gone before the test runs.
struct CellCase {
    const char* name;
    std::string column;
    std::string meter;
    const char* expected;
};

class MeterCell : public ::testing::TestWithParam<CellCase> {};

TEST_P(MeterCell, Text) {
    CellFixture f(GetParam().column, GetParam().meter);
    EXPECT_EQ(PlcIMeterCell(f.meter, f.column, kApril2011), GetParam().expected);
}

// What a recalculation reads from a cell: the number after the tab, 0 when there is none.
double ReadAfterTab(const std::string& text) {
    const std::size_t tab = text.find('\t');
    return ParseCellNumber(tab == std::string::npos ? text : text.substr(tab + 1)).value_or(0.0);
}

// The decoder gives the table the number of a cell it writes, where it knows it, so that a
// recalculation need not read the text back: it must be what the text reads as.
TEST_P(MeterCell, KnownNumberIsWhatTheTextReads) {
    CellFixture f(GetParam().column, GetParam().meter);
    // The decoder must replace what the string held, since a caller may hand it a used one. Text
    // that was merely appended would keep "stale" in front and fail the comparison.
    std::string text = "stale";
    double number = 0;
    MeterCellDecoder(f.meter).CellInto(text, MakeMeterQuery(f.column, kApril2011), &number);
    EXPECT_EQ(text, GetParam().expected);
    // NaN is how the decoder says that it does not know the number, and the text then has to be
    // read. Any other value is a promise, a 0 for "****" included.
    if (!std::isnan(number)) {
        EXPECT_EQ(number, ReadAfterTab(text)) << text;
    }
}

// A meter's cell for any record type and selector is the record's own text, or "****" when it
// does not answer: the column's record types agree with the record decoder, the selectors that
// name no type and the types that answer any selector included.
TEST(MeterCell, EveryRecordTypeAnswersTheSelectorsTheDecoderSays) {
    const char* const selectors[] = {"T1",   "T2",       "T3",        "T4",     "SUM",
                                     "TS",   "T1/00:00", "T4/00:00",  "30min",  "ERP.SUM/00:00",
                                     "SN",   "STATUS",   "SUM/00:00", "COLD_A", "HOT_B",
                                     "NONE", "*",        "t1"};
    // All 256 type values are tried, known or not, so a type added to the record decoder but not
    // to the column's own choice of types fails here.
    for (int type = 0; type < 256; ++type) {
        // An April 2011 record behind one of March, which the month keeps out.
        const Rec rec{type, 1234, 5, 2, 4, 11, 7, 30, 9, {}};
        const std::vector<std::uint8_t> bytes = Bytes(rec);
        const MeterRecord record(bytes.data(), kMeterRecordSize);
        for (const char* selector : selectors) {
            // Both records have the same type and differ in month and value. If the month were not
            // checked, the March record in front would be taken and its value 1 would show instead
            // of the April one.
            CellFixture f(std::string("FILTER=") + selector,
                          "BINDATA=" + BinData({{type, 1, 0, 1, 3}, rec}));
            const std::string own = DecodeMeterRecord(record, selector, 4, 11, false);
            // The record decoder returns an empty text for no match, while the cell fills both
            // halves with asterisks; this is the one difference allowed between them.
            EXPECT_EQ(PlcIMeterCell(f.meter, f.column, kApril2011),
                      own.empty() ? "****\t****" : own)
                << type << " " << selector;
        }
    }
}

// Every pair of characters, alone, after a good pair, with an odd digit left over and at a place
// among 32 digits (which are decoded together): decoded and checked as a digit at a time would,
// in either case.
TEST(HexText, EveryPairOfCharactersAsDigitByDigit) {
    // The plain reference the block decoder is measured against. It takes the character as an int
    // from 0 to 255, so bytes above 127 do not turn negative, and gives -1 for anything but a hex
    // digit.
    const auto digit = [](int c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    // One buffer serves all the calls, so bytes of an earlier, longer result may still be in it.
    // The size check below catches a decoder that does not trim them.
    std::vector<std::uint8_t> bytes;
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            // Building from two characters keeps the length at 2 even when one of them is zero,
            // which a C string would cut short.
            const std::string pair{static_cast<char>(first), static_cast<char>(second)};
            const bool good = digit(first) >= 0 && digit(second) >= 0;
            // Among 32 or more digits, at one of the 16 places of a block.
            const std::size_t place = static_cast<std::size_t>(first * 7 + second) % 16;
            // The text has 35 characters: 16 filler pairs around the tested one, and an odd "0" at
            // the end. The pair is byte number "place", from 0 to 15, so it falls within the first
            // 32 digits while byte 16 lies behind them.
            const std::string among =
                std::string(2 * place, 'a') + pair + std::string(32 - 2 * place, 'F') + "0";
            const std::pair<std::string, std::size_t> cases[] = {
                {pair, 0}, {"7f" + pair, 1}, {pair + "0", 0}, {pair + "G", 0}, {among, place}};
            for (const auto& [hex, at] : cases) {
                // An odd digit at the end is dropped but must still be a hex digit: "7f0" is one
                // byte, "7fG" is refused. An even text that ends in G needs no extra test, because
                // its last pair is already not good.
                const bool expected = good && (hex.size() % 2 == 0 || hex.back() != 'G');
                ASSERT_EQ(HexToBytes(hex, bytes), expected) << first << " " << second << " " << hex;
                ASSERT_EQ(IsHexText(hex), good && hex.back() != 'G') << hex;
                if (!expected) continue;
                ASSERT_EQ(bytes.size(), hex.size() / 2);
                EXPECT_EQ(bytes[at], digit(first) * 16 + digit(second)) << hex;
                // The neighbours must survive too. Filler before the pair decodes to 0xAA and
                // filler after it to 0xFF; with place 0 nothing stands before it, so byte 1 is
                // looked at instead. Byte 16 is always filler, since place is at most 15.
                if (hex == among) {
                    EXPECT_EQ(bytes[place == 0 ? 1 : 0], place == 0 ? 0xFF : 0xAA) << hex;
                    EXPECT_EQ(bytes[16], 0xFF) << hex;
                }
            }
        }
    }
}

TEST(DecodeRecord, KnownNumberIsWhatTheTextReads) {
    const char* const selectors[] = {"T1",
                                     "T2",
                                     "T3",
                                     "T4",
                                     "SUM",
                                     "TS",
                                     "SN",
                                     "STATUS",
                                     "30min",
                                     "COLD_A",
                                     "HOT_B",
                                     "X",
                                     "T1/00:00",
                                     "SUM/00:00",
                                     "COLD_B",
                                     "HOT_A",
                                     "T2/00:00",
                                     "T3/00:00",
                                     "ERP.SUM/00:00",
                                     "T4/00:00"};
    int known = 0;
    for (int type = 0; type < 256; ++type) {
        // Four kinds of data: all zero, ordinary, all 0xFF, which some types show as no data, and
        // 0x270F with 0x63, that is 9999 and 99, the largest four-digit and two-digit values. The
        // first element spells out its type because a list of bare braces would give the loop
        // nothing to deduce from.
        for (const std::vector<int>& raw : {std::vector<int>{0, 0, 0, 0},
                                            {0x34, 0x12, 0x05, 0x00},
                                            {0xFF, 0xFF, 0xFF, 0xFF},
                                            {0x0F, 0x27, 0x63, 0x01}}) {
            const std::vector<std::uint8_t> bytes = Bytes(Rec{type, 0, 0, 2, 4, 11, 0, 0, 0, raw});
            const MeterRecord record(bytes.data(), kMeterRecordSize);
            for (const char* selector : selectors) {
                for (const bool base_only : {false, true}) {
                    std::string text;
                    // The start value is not NaN, so a decoder that answers without setting the
                    // number is compared like the rest instead of being skipped.
                    double number = -1;
                    // False means that the record does not answer this selector; text and number
                    // are then not looked at.
                    if (!DecodeMeterRecordInto(text, record, selector, 4, 11, base_only, &number))
                        continue;
                    EXPECT_EQ(text, DecodeMeterRecord(record, selector, 4, 11, base_only));
                    if (std::isnan(number)) continue;
                    ++known;
                    EXPECT_EQ(number, ReadAfterTab(text)) << type << " " << selector << " " << text;
                }
            }
        }
    }
    // Guards against an empty pass: if the decoder reported NaN for every record, the comparison
    // above would never run.
    EXPECT_GT(known, 0);
}

// Type 15 answers SUM and type 0 answers T1. SUM has 100 in March and 200 in April, and T1 has 300
// in April, so the number in a cell tells which record was picked.
const std::string kTwoMonths =
    BinData({{15, 100, 0, 2, 3, 11}, {15, 200, 0, 2, 4, 11}, {0, 300, 0, 2, 4, 11}});
// Two SUM records with the default date in March 2011, used as a base for cutting an answer short.
const std::string kFull = BinData({{15, 100, 0}, {15, 200, 0}});

// The hex text starts with six digits, three bytes, before the first record, and each record takes
// 22 digits. PartialRecordNotDecoded swaps the last record for 18 digits of one, so the complete
// first record answers with 100; TrailingPartialOnly leaves 20 digits and nothing answers. "----"
// means that there is no readable data at all, "****" that the data holds no fitting record. Among
// DEXT lines the first one of the month wins: 7 April is shown although a line of 9 April follows.
INSTANTIATE_TEST_SUITE_P(
    Cells, MeterCell,
    ::testing::Values(
        CellCase{"CurrentMonthByDefault", "FILTER=SUM", "BINDATA=" + kTwoMonths,
                 "02.04 00:00 (0)\t0200"},
        CellCase{"DefaultSelectorIsSum", "", "BINDATA=" + kTwoMonths, "02.04 00:00 (0)\t0200"},
        CellCase{"PreviousMonth", "FILTER=SUM\nM=-1", "BINDATA=" + kTwoMonths,
                 "02.03 00:00 (0)\t0100"},
        CellCase{"AbsoluteMonth", "FILTER=SUM\nM=3\nY=2011", "BINDATA=" + kTwoMonths,
                 "02.03 00:00 (0)\t0100"},
        CellCase{"LowerCaseHex", "FILTER=T1",
                 "BINDATA=" +
                     [] {
                         // Works on a copy, so the upper-case text the other cases share stays as
                         // it is. The lambda needs no capture because kTwoMonths has namespace
                         // scope.
                         std::string s = kTwoMonths;
                         for (char& c : s)
                             c = static_cast<char>(std::tolower(c));
                         return s;
                     }(),
                 "02.04 00:00 (0)\t0300"},
        CellCase{"NoRecordForMonth", "FILTER=SUM\nM=5", "BINDATA=" + kTwoMonths, "****\t****"},
        CellCase{"NoBinData", "FILTER=SUM", "ADDR=1", "----\t----"},
        CellCase{"TooShort", "FILTER=SUM", "BINDATA=82", "----\t----"},
        CellCase{"OtherAnswerCode", "FILTER=SUM", "BINDATA=83" + kTwoMonths.substr(2),
                 "****\t****"},
        CellCase{"NonHexShowsNoData", "FILTER=SUM", "BINDATA=" + kTwoMonths.substr(0, 30) + "ZZ",
                 "----\t----"},
        CellCase{
            "PartialRecordNotDecoded", "FILTER=SUM\nM=3",
            "BINDATA=" + kFull.substr(0, kFull.size() - 22) + BinData({{15, 100, 0}}).substr(6, 18),
            "01.03 00:00 (0)\t0100"},
        CellCase{"TrailingPartialOnly", "FILTER=SUM\nM=3",
                 "BINDATA=" + kFull.substr(0, 6) + kFull.substr(6, 20), "****\t****"},
        CellCase{"DextColdWater", "FILTER=COLD_A\nM=3\nY=2011",
                 "DEXT=YES\nCOLD_A-2011.03.05-1230=00001234", "05.03 12:30\t0000123.4"},
        CellCase{"DextFirstMatchingLine", "FILTER=SUM",
                 "DEXT=YES\nSUM-2011.03.01-0000=00000001\nSUM-2011.04.07-0815=00000002\n"
                 "SUM-2011.04.09-0000=00000003",
                 "07.04 08:15\t00000002"},
        CellCase{"DextNoLine", "FILTER=T1", "DEXT=YES\nT1-2011.03.01-0000=00000001", "****\t****"},
        CellCase{"DextShortLineNoFault", "FILTER=T1", "DEXT=YES\nX=T1-2011.04",
                 ".04 :\tT1-2011.04"}),
    [](const auto& info) { return std::string(info.param.name); });

// The column's month plays no part here: March readings are used although the current month is
// April. T1 is of 1 March and T2 of 2 March, and the string carries the later date. Each reading
// has three zeros put behind it, so 00001234 becomes 00001234000.
TEST(MeterCell, AsqDataSelector) {
    CellFixture f("FILTER=ASQ_DATA", "BINDATA=" + BinData({{0, 1234, 0}, {1, 567, 0, 2}}));
    EXPECT_EQ(PlcIMeterCell(f.meter, f.column, kApril2011),
              "0|02032011|000000|00001234000|00000567000");
    f.meter.SetPropsText("BINDATA=82XYZ0");
    EXPECT_EQ(PlcIMeterCell(f.meter, f.column, kApril2011), kAsqNoData);
    f.meter.SetPropsText("BINDATA=83" + BinData({{0, 1234, 0}}).substr(2));
    EXPECT_EQ(MeterAsqData(f.meter), kAsqNoData);
    // A DEXT meter gives its lines directly, without hex. A SUM reading goes into the first value,
    // and the second stays 000.
    f.meter.SetPropsText("DEXT=YES\nSUM-2011.03.01-0000=00000042");
    EXPECT_EQ(MeterAsqData(f.meter), "0|01032011|000000|00000042000|000");
}

TEST(ReadingLines, FromPayloadRecords) {
    std::vector<std::uint8_t> payload{0x82, 0x34, 0x12};
    // Of the four records two give lines. Type 73 is a status, not a reading, and the last one
    // loses a byte below. The HOT_B record also shows the wrap, 9995 + 10 = 10005 giving 5, and
    // the stored year 9 becoming 2009.
    for (const Rec& r : {Rec{0, 1234, 0, 1, 3, 11}, Rec{73, 5, 0},
                         Rec{131, 9995, 10, 28, 2, 9, 23, 59}, Rec{15, 3, 0}}) {
        const auto b = Bytes(r);
        payload.insert(payload.end(), b.begin(), b.end());
    }
    payload.resize(payload.size() - 1);  // the last record is cut short
    EXPECT_EQ(MakeReadingLines(payload, false),
              (std::vector<std::string>{"T1-2011.03.01-0000=00001234",
                                        "HOT_B-2009.02.28-2359=00000005"}));
    // An answer code with nothing behind it, shorter than the three bytes that come before the
    // records, must give no lines rather than be read past its end.
    EXPECT_TRUE(MakeReadingLines(std::vector<std::uint8_t>{0x82}, false).empty());
}

struct AsqCase {
    const char* name;
    std::vector<std::string> lines;
    const char* expected;
};

class AsqData : public ::testing::TestWithParam<AsqCase> {};

TEST_P(AsqData, String) {
    EXPECT_EQ(MakeAsqData(GetParam().lines), GetParam().expected);
}

// The latest reading decides the form. With T2 latest both tariffs are given; with T1 latest and
// no T2 the second value is 000; a later SUM replaces the tariffs altogether. Among several T1
// lines the newest counts, so March wins over February. T1 and T2 at the very same time give the
// no-data string, even though both have readings.
INSTANTIATE_TEST_SUITE_P(
    Lines, AsqData,
    ::testing::Values(AsqCase{"Nothing", {"X=1"}, "3|00000000|000000|000|000"},
                      AsqCase{"T2Latest",
                              {"T1-2011.03.01-0000=00001234", "T2-2011.03.02-1015=00000567"},
                              "0|02032011|101500|00001234000|00000567000"},
                      AsqCase{"T1LatestWithoutT2",
                              {"T1-2011.03.01-0000=00001234", "T1-2011.02.01-0000=1"},
                              "0|01032011|000000|00001234000|000"},
                      AsqCase{"SumLatest",
                              {"SUM-2011.04.01-0000=00000009", "T1-2011.03.01-0000=00001234"},
                              "0|01042011|000000|00000009000|000"},
                      AsqCase{"TieIsNoData",
                              {"T1-2011.03.01-0000=00001234", "T2-2011.03.01-0000=00001234"},
                              "3|00000000|000000|000|000"},
                      AsqCase{"ShortEntryNoFault", {"SUM-x"}, "0|x|00|000|000"}),
    [](const auto& info) { return std::string(info.param.name); });

// The current month and year and the column's M and Y go in; the month and year in the last two
// fields must come out.
struct MonthCase {
    int current_month, current_year, m, y;
    int month, year;
};

class ResolveMonthCases : public ::testing::TestWithParam<MonthCase> {};

TEST_P(ResolveMonthCases, Result) {
    const auto& c = GetParam();
    EXPECT_EQ(ResolveMonth(c.current_month, c.current_year, c.m, c.y),
              std::make_pair(c.month, c.year));
}

// A negative M counts back from the current month, 0 means the current month and ignores Y, and a
// positive M is taken as it is together with Y, even 13. Two-digit years wrap from 0 to 99, a
// cycle of 1200 months. For the smallest int, March of year 1 is month 14 counted from 0;
// 2147483648 leaves 848 modulo 1200, and 14 - 848 + 1200 = 366 is 30 * 12 + 6, July of year 30.
// Negating that M would overflow an int.
INSTANTIATE_TEST_SUITE_P(
    Keys, ResolveMonthCases,
    ::testing::Values(MonthCase{1, 2011, -1, 0, 12, 2010}, MonthCase{1, 2011, 0, 5, 1, 2011},
                      MonthCase{4, 2011, 5, 2009, 5, 2009}, MonthCase{4, 2011, 13, 2009, 13, 2009},
                      MonthCase{4, 11, -3, 0, 1, 11}, MonthCase{4, 11, -4, 0, 12, 10},
                      MonthCase{4, 11, -16, 0, 12, 9}, MonthCase{1, 0, -1, 0, 12, 99},
                      MonthCase{2, 0, -14, 0, 12, 98}, MonthCase{1, 1, -13, 0, 12, 99},
                      MonthCase{3, 1, -2147483647 - 1, 0, 7, 30}));

TEST(MonthNames, NamesAndNumbers) {
    EXPECT_EQ(MonthName(3), "Март");
    EXPECT_EQ(MonthName(12), "Декабрь");
    // A number outside the twelve months is shown as digits, which suits ResolveMonth letting an M
    // of 13 through.
    EXPECT_EQ(MonthName(13), "13");
    const DateTime t = DateTime::FromCalendar({2011, 3, 1, 7, 5, 9, 0});
    EXPECT_EQ(ExpandTitleDate("%N %Y", t), "Март 2011");
    EXPECT_EQ(ExpandTitleDate("%h:%m", t), "07:05");
    // Case matters: %M is the month and %m the minute. A % without a known letter behind it stays,
    // so "%%Y" keeps its first % and expands the rest to "%2011"; it is not an escape for a single
    // %.
    EXPECT_EQ(ExpandTitleDate("%D.%M.%Y %h:%m:%s %%Y %x", t), "01.03.2011 07:05:09 %2011 %x");
}

}  // namespace
}  // namespace zentyl
