/*
 * Describes meter data answers for the log and keeps a node's TIMEDATE at the newest record
 * received. A stamp stores its minute first, so neither its bytes nor its hex text sort by time;
 * UpdateMeterStamp therefore compares the numbers that StampKey makes and writes the winning stamp
 * back as hex.
 */
#include "core/plc1/meter_data.h"

#include <array>
#include <optional>
#include <stdexcept>

#include "core/exchange/frame.h"
#include "core/exchange/hex.h"
#include "core/model/node.h"
#include "core/model/text.h"
#include "core/platform/date_time.h"
#include "core/plc1/answer_lines.h"

namespace zentyl {
namespace {

using Stamp = std::array<std::uint8_t, 5>;

// An order-preserving number for a possible stamp; nullopt for an impossible date or time.
std::optional<long long> StampKey(const Stamp& s) {
    const int year = s[4] + 2000;
    const int month = s[3] + 1;
    const int day = s[2] + 1;
    // The month has to be checked before DaysInMonth is asked about it.
    if (month > 12 || s[1] > 23 || s[0] > 59) return std::nullopt;
    if (day > DaysInMonth(year, month)) return std::nullopt;
    // Each factor is larger than the greatest value of the field it makes room for, so different
    // stamps never share a key. 2011-03-01 00:00 gives (11 * 12 + 2) * 31 * 24 * 60 = 5981760.
    return (((static_cast<long long>(s[4]) * 12 + s[3]) * 31 + s[2]) * 24 + s[1]) * 60 + s[0];
}

// The stored stamp; text that is not ten hex digits of a possible date counts as the earliest
// time, 2000-01-01 00:00 ("0000000000").
Stamp StoredStamp(const std::string& text) {
    if (text.size() < 10) return Stamp{};
    Stamp s{};
    try {
        HexToBytes(std::string_view(text).substr(0, 10), s.data(), 5);
    } catch (const std::invalid_argument&) {
        return Stamp{};
    }
    return StampKey(s) ? s : Stamp{};
}

}  // namespace

std::string MeterDataLine(int a, int l, const std::uint8_t* q) {
    const std::string head =
        ConcentratorPrefix(a) + ", счётчик " + IntToStr(q[1] + 256 * q[2]) + ", ";
    if (l == 1) return head + "нет данных.";
    // The length includes the code and the two-byte meter number, so 14 is reported as 11 bytes.
    return head + "получено " + IntToStr(l >= 3 ? l - 3 : 0) + " байт.";
}

void UpdateMeterStamp(TNode& node, const std::uint8_t* answer) {
    if (node.GetProp("TIMEDATE", "").empty()) node.SetProp("TIMEDATE", "0000000000");
    Stamp newest = StoredStamp(node.GetProp("TIMEDATE", ""));
    // StoredStamp returns only possible stamps, so there is always a key to read.
    long long newest_key = *StampKey(newest);
    const int l = answer[7];
    const std::uint8_t* p = answer + 8;
    // The division drops an incomplete record at the end: length 30 gives 27 / 11 = 2 records. A
    // length below 3 gives none.
    for (int k = 0; k < (l - 3) / kMeterRecordSize; ++k) {
        const std::uint8_t* stamp = p + 3 + kMeterRecordSize * k + 6;
        const Stamp s = {stamp[0], stamp[1], stamp[2], stamp[3], stamp[4]};
        const auto key = StampKey(s);
        if (key && *key > newest_key) {
            newest = s;
            newest_key = *key;
        }
    }
    node.SetProp("TIMEDATE", BytesToHex(newest.data(), 5, ""));
    if (node.GetPropBool("HOST_SAVE", false)) node.SetProp("HOST", Hex4(ReadLe16(&answer[3])));
}

}  // namespace zentyl
