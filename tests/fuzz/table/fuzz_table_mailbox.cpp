// The mailbox cell decoders with random stored answers: protocols, runs, answers (hexadecimal of
// random bytes, decimal clock fields or raw text), time stamps (mostly real dates, sometimes raw),
// every selector and month, the ASQ data string and the ASQ value of random text.
#include <fuzzer/FuzzedDataProvider.h>

#include <memory>
#include <string>

#include "core/model/node.h"
#include "core/table/asq_data.h"
#include "core/table/cell_context.h"
#include "core/table/mailbox_cell.h"

namespace {

// Builds a mailbox with up to eight children carrying fuzzed runs, answers and time stamps, and
// checks the shape of what the decoders return. The same mailbox is read first through a column
// node, then as ASQ data, and last by direct decoder calls for each listed selector. CheckCell and
// CheckAsq trap on a malformed string; the values themselves are not compared with anything.
std::string Hex(const std::string& bytes) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char b : bytes) {
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

// Keeps the last two decimal digits with a leading zero: 7 gives "07", 123 gives "23".
std::string TwoDigits(int v) {
    return {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

std::string Answer(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            return in.ConsumeRandomLengthString(120);
        case 1: {
            // Decimal fields, as clock answers and E-410 energy groups carry them.
            std::string s;
            const int n = in.ConsumeIntegralInRange(0, 40);
            for (int i = 0; i < n; ++i)
                s += TwoDigits(in.ConsumeIntegralInRange(0, 99));
            return s;
        }
        // Draws 2 and 3 both land here, so hexadecimal answers come up for half of the choices.
        default:
            return Hex(in.ConsumeRandomLengthString(110));
    }
}

std::string TimeStamp(FuzzedDataProvider& in) {
    // Half of the stamps skip the ranges below: they are either empty or raw bytes in hexadecimal,
    // fewer than six when the input runs out.
    if (in.ConsumeBool()) return in.ConsumeBool() ? Hex(in.ConsumeBytesAsString(6)) : "";
    std::string b;
    // Each byte runs from 0 to its limit, both included, so a stamp has twelve digits; 59 is
    // written as "3B".
    for (int limit : {59, 59, 23, 30, 11, 40})
        b += static_cast<char>(in.ConsumeIntegralInRange(0, limit));
    return Hex(b);
}

// Cells are "****" or a stamp of fixed width, a tab and a value; ASQ data is the no-data string
// or five fields with an eight-digit date and a six-digit time (the utility's file format).
void CheckCell(const std::string& text, std::size_t stamp_width) {
    // With a width of 11 the tab must stand at index 11, so the text has at least 12 characters.
    if (text != "****" && (text.size() <= stamp_width || text[stamp_width] != '\t'))
        __builtin_trap();
}

void CheckAsq(const std::string& text) {
    if (text == zentyl::kAsqNoData) return;
    std::size_t bars = 0;
    for (char c : text)
        bars += c == '|';
    // Bars at 1, 10 and 17 fix the first three fields; the fourth bar may stand anywhere after
    // them.
    if (bars != 4 || text.rfind("0|", 0) != 0 || text[10] != '|' || text[17] != '|')
        __builtin_trap();
    // Indexes 2 to 9 are the eight date digits and 11 to 16 the six time digits; index 10 is
    // skipped as a bar.
    for (std::size_t i : {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16}) {
        if (text[i] < '0' || text[i] > '9') __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zentyl;
    FuzzedDataProvider in(data, size);
    static const char* const protocols[] = {"E-410", "E-410F", "E-440", "E-440F", "XXX", ""};
    static const char* const runs[] = {
        "GET_ENERGY",      "GET_ENERGY/D", "GET_ENERGY/M", "GET_ENERGY.SUM/D", "GET_ENERGY.T1/D",
        "GET_ENERGY.T2/M", "GET_POWER",    "GET_TIMEDATE", "SET_TIMEDATE",     "GET_RELAY_STATE",
        "EM_SET_TT",       "DLS_EN",       "DLS_DIS",      "GET_ENERGY.T4/D",  "GET_ENERGY.SUM/M"};
    static const char* const selectors[] = {
        "SUM",         "T1",       "T2",        "T3",       "T4",       "SUM/D",
        "T1/D",        "T2/M",     "T4/D",      "POWER",    "TIMEDATE", "CLOCK_SETUP",
        "RELAY_STATE", "TT_SETUP", "DLS_SETUP", "ASQ_DATA", ""};

    auto root = TNode::CreateRoot();
    TNode* mailbox = TNode::Create(*root);
    mailbox->SetProp("TYPE", "MAILBOX");
    mailbox->SetProp("PROTOCOL", in.ConsumeBool() ? in.PickValueInArray(protocols)
                                                  : in.ConsumeRandomLengthString(8));
    const int segments = in.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < segments; ++i) {
        TNode* segment = TNode::Create(*mailbox);
        // Only a draw of 0 out of 0 to 9 makes a COMMAND, so most children are segments while a
        // stray type still turns up.
        segment->SetProp("TYPE", in.ConsumeIntegralInRange(0, 9) ? "SEGMENT" : "COMMAND");
        segment->SetProp("RUN", in.ConsumeIntegralInRange(0, 9) ? in.PickValueInArray(runs)
                                                                : in.ConsumeRandomLengthString(20));
        segment->SetProp("ANS", Answer(in));
        segment->SetProp("TIMEDATE", TimeStamp(in));
    }

    const std::string selector =
        in.ConsumeBool() ? in.PickValueInArray(selectors) : in.ConsumeRandomLengthString(12);
    TNode column;
    column.SetProp("FILTER", selector);
    // The range goes past 1 to 12 on both sides, and M may be missing altogether.
    if (in.ConsumeBool()) column.SetPropInt("M", in.ConsumeIntegralInRange(-30, 14));
    if (in.ConsumeBool()) column.SetPropInt("Y", in.ConsumeIntegral<int>());
    const DateTime target = DateTime::FromCalendar(
        {2000 + in.ConsumeIntegralInRange(0, 40), in.ConsumeIntegralInRange(1, 12), 1, 0, 0, 0, 0});
    {
        // The block ends this object's lifetime before the direct decoder calls below.
        const TargetTimeScope scope(target);
        const std::string cell = MailboxCell(*mailbox, column);
        if (selector == "ASQ_DATA") {
            CheckAsq(cell);
        } else {
            // This path expects the 11-character stamp for each selector other than ASQ_DATA,
            // energy ones included.
            CheckCell(cell, 11);
        }
    }
    CheckAsq(MailboxAsqData(*mailbox));
    // Half of the choices force -1, so the case with both year and month at -1, which changes the
    // stamp width below, is reached often.
    const int year = in.ConsumeBool() ? -1 : in.ConsumeIntegralInRange(-2, 120);
    const int month = in.ConsumeBool() ? -1 : in.ConsumeIntegralInRange(-2, 14);
    const MailboxCellDecoder decoder(*mailbox);
    for (const char* s : selectors) {
        const auto parsed = ParseMailboxSelector(s);
        const bool compact =
            year == -1 && month == -1 && parsed && parsed->kind == MailboxSelector::Kind::Energy;
        // Energy selectors with year and month both -1 must carry a 15-character stamp; changing
        // just one of the two, say month to 3, brings back 11.
        CheckCell(decoder.Find(year, month, s).text, compact ? 15 : 11);
    }
    // Uses the fuzzed selector, which may be no known name, unlike the loop above.
    FindSegmentValue(year, month, selector, *mailbox);
    AsqValue(in.ConsumeRemainingBytesAsString());
    return 0;
}
