/*
 * Produces the text of a meter's cell from either its stored reading lines or its hexadecimal
 * answer. A decoder first sorts the meter into a state and, for a data answer, turns the hex into
 * bytes; each query then picks its text by that state, searching records or lines for the wanted
 * selector and month. ASQ data bypasses the state and is built from the meter's properties.
 */
#include "core/table/plc1_meter_cell.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "core/model/text.h"
#include "core/table/asq_data.h"
#include "core/table/cell_context.h"
#include "core/table/meter_record.h"
#include "core/table/month.h"

namespace zentyl {
namespace {

constexpr const char* kNoRecord = "****\t****";
constexpr const char* kNoData = "----\t----";
// A PLC-I payload is at most 255 bytes (its length travels in one byte).
constexpr std::size_t kMaxPayloadHex = 510;

bool IsDataAnswer(std::string_view bindata) {
    return StartsWith(bindata, "82") || StartsWith(bindata, "85");
}

// substr throws when its start is past the end, so a line cut short gives empty parts instead.
std::string Slice(std::string_view s, std::size_t at, std::size_t n) {
    return at < s.size() ? std::string(s.substr(at, n)) : std::string();
}

}  // namespace

MeterCellDecoder::MeterCellDecoder(const TNode& meter) : meter_(&meter) {
    const std::string bindata = meter.GetProp("BINDATA", "");
    Decode({meter.GetPropBool("DEXT", false), bindata, meter.GetPropBool("BASEONLY", false)});
}

MeterCellDecoder::MeterCellDecoder(const TNode& meter, const Stored& stored) : meter_(&meter) {
    Decode(stored);
}

// The state must go back to NoData first, because Decode returns on a short answer without setting
// it. Bytes left from the previous meter do no harm: they are read only in the Records state.
void MeterCellDecoder::Reset(const TNode& meter, const Stored& stored) {
    meter_ = &meter;
    state_ = State::NoData;
    base_only_ = false;
    Decode(stored);
}

// Reading lines take precedence: with DEXT set, BINDATA is not looked at. The view in `stored` is
// used only during this call, but the meter itself must outlive the decoder, which keeps a pointer
// to it.
void MeterCellDecoder::Decode(const Stored& stored) {
    if (stored.dext) {
        state_ = State::Dext;
        return;
    }
    if (stored.bindata.size() <= 2) return;
    state_ = State::OtherAnswer;
    if (!IsDataAnswer(stored.bindata)) return;
    // Damaged text must not stop the table: it shows as no data.
    state_ = HexToBytes(stored.bindata, bytes_) ? State::Records : State::NoData;
    base_only_ = stored.base_only;
}

std::string MeterCellDecoder::Cell(const MeterQuery& query) const {
    std::string text;
    CellInto(text, query);
    return text;
}

void MeterCellDecoder::CellInto(std::string& text, const MeterQuery& query, double* number) const {
    double ignored = 0;
    double& value = number ? *number : ignored;
    // NaN tells the caller to read the number from the text; it stays for ASQ data and reading
    // lines.
    value = std::numeric_limits<double>::quiet_NaN();
    if (query.asq_data) {
        text = MeterAsqData(*meter_);
        return;
    }
    switch (state_) {
        case State::NoData:
            text = kNoData;
            value = 0;  // no number after the tab
            return;
        case State::OtherAnswer:
            text = kNoRecord;
            value = 0;
            return;
        case State::Dext:
            text = ReadingLineCell(query);
            return;
        case State::Records:
            BinDataCell(text, query, value);
            return;
    }
}

// Records start after three leading bytes. With 25 bytes they begin at 3 and 14; with 24 only the
// first is whole. The month byte counts from 0, so March is stored as 2, while the year byte is
// compared as it stands.
void MeterCellDecoder::BinDataCell(std::string& text, const MeterQuery& q, double& number) const {
    // Only whole records: a trailing partial record is not decoded.
    for (std::size_t at = 3; at + kMeterRecordSize <= bytes_.size(); at += kMeterRecordSize) {
        const MeterRecord record(bytes_.data() + at, kMeterRecordSize);
        // The first record of the month and type asked for; the types come from the query.
        if (record[10] != q.year || record[9] + 1 != q.month || !q.types[record[0]]) continue;
        WriteMeterRecordInto(text, record, base_only_, &number);
        return;
    }
    text = kNoRecord;
    number = 0;
}

// For T1 and March 2011 the key is "T1-2011.03". In "T1-2011.03.01-0000=00001234" `base` points at
// the "11" of the year, so day, month, hour and minute lie at 6, 3, 9 and 11 from it, giving
// "01.03 00:00", a tab and "00001234". The first matching line wins.
std::string MeterCellDecoder::ReadingLineCell(const MeterQuery& q) const {
    const std::string head = q.selector + "-20";
    const std::string key = head + PadDecimal(q.year, 2) + "." + PadDecimal(q.month, 2);
    for (const auto& line : meter_->Props) {
        const std::size_t hit = line.find(key);
        if (hit == std::string::npos) continue;
        const std::size_t base = hit + head.size();
        std::string result = Slice(line, base + 6, 2) + "." + Slice(line, base + 3, 2) + " " +
                             Slice(line, base + 9, 2) + ":" + Slice(line, base + 11, 2) + "\t" +
                             std::string(PropValue(line));
        // Water counters store tenths.
        if (StartsWith(q.selector, "COLD") || StartsWith(q.selector, "HOT")) {
            // The point goes before the last digit: "00001234" becomes "0000123.4".
            result.insert(result.size() - 1, ".");
        }
        return result;
    }
    return kNoRecord;
}

std::string PlcIMeterCell(const TNode& meter, const TNode& column, DateTime target_time) {
    const MeterQuery query = MakeMeterQuery(column, target_time);
    // Answered before a decoder is made, which would decode BINDATA for nothing.
    if (query.asq_data) return MeterAsqData(meter);
    return MeterCellDecoder(meter).Cell(query);
}

std::string PlcIMeterCellRoutine(TNode& meter, TNode& column) {
    return PlcIMeterCell(meter, column, CurrentTargetTime());
}

std::string MeterAsqData(const TNode& meter) {
    std::vector<std::string> lines;
    if (meter.GetPropBool("DEXT", false)) {
        lines = meter.Props.ToVector();
    } else {
        const std::string data = meter.GetProp("BINDATA", "");
        std::vector<std::uint8_t> bytes;
        // The answer code is checked on the text before decoding. Digits past the payload limit
        // are cut off first, so a bad character there does not spoil the answer.
        if (!IsDataAnswer(data) ||
            !HexToBytes(std::string_view(data).substr(0, kMaxPayloadHex), bytes)) {
            return kAsqNoData;
        }
        lines = MakeReadingLines(bytes, meter.GetPropBool("BASEONLY", false));
    }
    return MakeAsqData(lines);
}

}  // namespace zentyl
