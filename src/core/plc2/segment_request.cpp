// The meter request a segment carries: looked up by meter protocol and command, with the
// tariff schedule and month appended where the command needs them.
#include <algorithm>
#include <vector>

#include "core/exchange/conveyor.h"
#include "core/exchange/hex.h"
#include "core/log/run_log.h"
#include "core/model/node.h"
#include "core/model/text.h"
#include "core/plc1/meter_texts.h"
#include "core/plc2/mailbox_requests.h"

namespace zentyl {

// Keys are compared exactly, including case. E-410.GET_ENERGY/M and the two EM_SET_TT entries are
// only the start of a request; ComposeSegmentRequest appends the rest. The size is part of the
// type, so adding an entry means changing the 40 here and in the header.
const std::array<std::pair<std::string_view, std::string_view>, 40> MeterRequestTable = {{
    {"E-410.SET_TIMEDATE", "00000000"},
    {"E-410.GET_TIMEDATE", "21"},
    {"E-410.GET_ENERGY", "27"},
    {"E-410.GET_ENERGY/D", "84"},
    {"E-410.GET_ENERGY/M", "32"},
    {"E-410.GET_POWER", "26"},
    {"E-410.RELAY_ON", "7100"},
    {"E-410.RELAY_OFF", "71AA"},
    {"E-410.GET_RELAY_STATE", "6D"},
    {"E-410.EM_SET_TT", "78"},
    {"E-410.DLS_EN", "05FF"},
    {"E-410.DLS_DIS", "0500"},
    {"E-440.SET_TIMEDATE", "00000000"},
    {"E-440.GET_TIMEDATE", "0400"},
    {"E-440.GET_ENERGY", "050006"},
    {"E-440.GET_ENERGY.SUM/D", "05C000"},
    {"E-440.GET_ENERGY.T1/D", "05C001"},
    {"E-440.GET_ENERGY.T2/D", "05C002"},
    {"E-440.GET_ENERGY.T3/D", "05C003"},
    {"E-440.GET_ENERGY.T4/D", "05C004"},
    {"E-440.GET_ENERGY.SUM/M", "05BD00"},
    {"E-440.GET_ENERGY.T1/M", "05BD01"},
    {"E-440.GET_ENERGY.T2/M", "05BD02"},
    {"E-440.GET_ENERGY.T3/M", "05BD03"},
    {"E-440.GET_ENERGY.T4/M", "05BD04"},
    {"E-440.GET_POWER", "081100"},
    {"E-440.RELAY_ON", "033100"},
    {"E-440.RELAY_OFF", "033101"},
    {"E-440.GET_RELAY_STATE", "0818"},
    {"E-440.EM_SET_TT", "031D"},
    {"E-440.DLS_EN", "031800"},
    {"E-440.DLS_DIS", "031801"},
    {"E-410F.SET_TIMEDATE", "00000000"},
    {"E-410F.GET_TIMEDATE", "0000000021E418"},
    {"E-410F.GET_ENERGY", "0000000027641A"},
    {"E-410F.GET_POWER", "0000000026A5DA"},
    {"E-440F.SET_TIMEDATE", "00000000"},
    {"E-440F.GET_TIMEDATE", "0004007300"},
    {"E-440F.GET_ENERGY", "000500069027"},
    {"E-440F.GET_POWER", "000811008DB6"},
}};

namespace {

// Both schedule builders write exactly this many two-byte points, padding a shorter list, so with
// three mask bytes a schedule is 19 bytes long.
constexpr int kSwitchingPoints = 8;

// Keeps only the low byte, so callers pass a 16-bit mask as it is for its low half and shifted by
// 8 for its high half.
std::string HexByte(int v) {
    const std::uint8_t b = static_cast<std::uint8_t>(v & 0xFF);
    return BytesToHex(&b, 1, "");
}

struct SwitchingPoint {
    int tariff, hour, minute;
};

// The Tn=HH:MM lines of the segment, in property order; a line whose numbers do not read as
// decimals gives no point.
std::vector<SwitchingPoint> SwitchingPoints(const TNode& segment) {
    std::vector<SwitchingPoint> points;
    for (const std::string_view line : segment.Props) {
        const std::string_view l = line;
        const std::string_view head = l.substr(0, 2);
        if (head != "T1" && head != "T2" && head != "T3" && head != "T4") continue;
        const auto n = ParseInt32(l.substr(1, 1));
        // In "T2=07:30" the hour starts at index 3 and the minutes at index 6. The size tests
        // matter because substr throws when the start lies beyond the end of a short line.
        const auto hour = ParseInt32(l.size() > 3 ? l.substr(3, 2) : std::string_view());
        const auto minute = ParseInt32(l.size() > 6 ? l.substr(6, 2) : std::string_view());
        if (n && hour && minute) points.push_back({*n, *hour, *minute});
    }
    // Points after the eighth are dropped, so property order decides which ones are kept.
    if (points.size() > kSwitchingPoints) points.resize(kSwitchingPoints);
    return points;
}

// E-410: the points (tariff index n - 1), then the month mask low byte first, then the days.
std::string E410Schedule(const TNode& segment, int month_mask, int day_mask) {
    const std::vector<SwitchingPoint> points = SwitchingPoints(segment);
    std::string text;
    for (std::size_t k = 0; k < kSwitchingPoints; ++k) {
        if (k < points.size()) {
            const SwitchingPoint& p = points[k];
            // The minute goes first, then a byte with the tariff index in the top three bits and
            // the hour in the low five. T2=07:30 gives 0x1E and (1 * 32) | 7 = 0x27.
            text += HexByte(p.minute) + HexByte(((p.tariff - 1) * 32) | p.hour);
        } else {
            text += "FFFF";
        }
    }
    return text + HexByte(month_mask) + HexByte(month_mask >> 8) + HexByte(day_mask);
}

// E-440: the month mask high byte first, the days, then the points (tariff number n); unused
// points switch to tariff 1 at hour 24.
std::string E440Schedule(const TNode& segment, int month_mask, int day_mask) {
    const std::vector<SwitchingPoint> points = SwitchingPoints(segment);
    std::string text = HexByte(month_mask >> 8) + HexByte(month_mask) + HexByte(day_mask);
    for (std::size_t k = 0; k < kSwitchingPoints; ++k) {
        if (k < points.size()) {
            const SwitchingPoint& p = points[k];
            // Same layout as for E-410 but with the tariff number itself: T2=07:30 gives 0x1E and
            // (2 * 32) | 7 = 0x47.
            text += HexByte(p.minute) + HexByte((p.tariff * 32) | p.hour);
        } else {
            // 0x38 is 1 * 32 + 24, after a zero minute byte.
            text += "0038";
        }
    }
    return text;
}

std::string NodeText(const TNode& mailbox) {
    return mailbox.GetProp("ADDR", "00000000");
}

}  // namespace

// Looks up the fixed part of the request, appends what three of the commands need, and stores the
// result only at the end, so both early returns leave the segment untouched. PROTOCOL E-440 with
// RUN GET_POWER gives REQ 081100.
void ComposeSegmentRequest(PlcIIContext& ctx, const TNode& mailbox, TNode& segment) {
    RunLog& log = ctx.conveyor.Log();
    const std::string run = segment.GetProp("RUN", "");
    if (run.empty()) {
        log.LogMessage(
            "Внимание, узел " + NodeText(mailbox) + ": ключ RUN отсутствует или ничего не содержит",
            LogWarning);
        return;
    }
    // A missing PROTOCOL makes a key that begins with ".", which matches no entry and so ends in
    // the warning below.
    const std::string key = mailbox.GetProp("PROTOCOL", "") + "." + run;
    const auto found = std::find_if(MeterRequestTable.begin(), MeterRequestTable.end(),
                                    [&](const auto& entry) { return entry.first == key; });
    if (found == MeterRequestTable.end()) {
        // "подддерживается" is spelt as operators have always seen it.
        log.LogMessage("Внимание, узел " + NodeText(mailbox) +
                           ": данное сочетание протокол/команда '" + key + "' не подддерживается",
                       LogWarning);
        return;
    }
    std::string req(found->second);
    if (key == "E-410.GET_ENERGY/M") {
        // The month is read from the conveyor's clock when the request is composed, not when it is
        // sent. A calendar month of 3 turns 32 into 3202.
        req += HexByte(ctx.conveyor.GetClock().Now().ToCalendar().month - 1);
    } else if (key == "E-410.EM_SET_TT" || key == "E-440.EM_SET_TT") {
        const std::string months = segment.GetProp("M", "ALL");
        const std::string days = segment.GetProp("D", "ALL");
        // A missing M or D counts as ALL, which sets twelve month bits or eight day bits.
        const int month_mask = months == "ALL" ? 0x0FFF : DecimalListMask(months, 12);
        const int day_mask = days == "ALL" ? 0xFF : DecimalListMask(days, 8);
        req += key == "E-410.EM_SET_TT" ? E410Schedule(segment, month_mask, day_mask)
                                        : E440Schedule(segment, month_mask, day_mask);
    }
    segment.SetProp("REQ", req);
}

// SINGLE is tested first, so PERIOD has no effect on a single request. Otherwise DAY gives 0x60,
// WEEK 0xA0 and MONTH 0xE0, while any other PERIOD leaves 0x20. The low four bits, which hold the
// segment state, stay zero, the index of EMPTY in SegmentStateNames.
std::uint8_t SegmentStatusByte(const TNode& segment) {
    if (segment.GetPropBool("SINGLE", false)) return 0x00;
    const std::string period = segment.GetProp("PERIOD", "0");
    int bits = 0;
    if (period == "DAY") bits = 0x40;
    if (period == "WEEK") bits = 0x80;
    if (period == "MONTH") bits = 0xC0;
    return static_cast<std::uint8_t>(0x20 + bits);
}

}  // namespace zentyl
