#include "core/table/plc1_meter_cell.h"

#include <cstdint>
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

std::string SearchBinData(const TNode& meter, std::string_view selector, int month, int year) {
    const std::string data = meter.GetProp("BINDATA", "");
    if (data.size() <= 2) return kNoData;
    if (!IsDataAnswer(data)) return kNoRecord;
    std::vector<std::uint8_t> bytes;
    // Damaged text must not stop the table: it shows as no data.
    if (!HexToBytes(data, bytes)) return kNoData;
    const bool base_only = meter.GetPropBool("BASEONLY", false);
    // Only whole records: a trailing partial record is not decoded.
    for (std::size_t at = 3; at + kMeterRecordSize <= bytes.size(); at += kMeterRecordSize) {
        const MeterRecord record(bytes.data() + at, kMeterRecordSize);
        std::string text = DecodeMeterRecord(record, selector, month, year, base_only);
        if (!text.empty()) return text;
    }
    return kNoRecord;
}

std::string Slice(std::string_view s, std::size_t at, std::size_t n) {
    return at < s.size() ? std::string(s.substr(at, n)) : std::string();
}

std::string SearchReadingLines(const TNode& meter, std::string_view selector, int month, int year) {
    const std::string head = std::string(selector) + "-20";
    const std::string key = head + PadDecimal(year, 2) + "." + PadDecimal(month, 2);
    for (const auto& line : meter.Props) {
        const std::size_t hit = line.find(key);
        if (hit == std::string::npos) continue;
        const std::size_t base = hit + head.size();
        std::string result = Slice(line, base + 6, 2) + "." + Slice(line, base + 3, 2) + " " +
                             Slice(line, base + 9, 2) + ":" + Slice(line, base + 11, 2) + "\t" +
                             std::string(PropValue(line));
        // Water counters store tenths.
        if (StartsWith(selector, "COLD") || StartsWith(selector, "HOT")) {
            result.insert(result.size() - 1, ".");
        }
        return result;
    }
    return kNoRecord;
}

}  // namespace

std::string PlcIMeterCell(const TNode& meter, const TNode& column, DateTime target_time) {
    const std::string selector = column.GetProp("FILTER", "SUM");
    if (selector == "ASQ_DATA") return MeterAsqData(meter);
    const CalendarTime now = target_time.ToCalendar();
    const int current_year = now.year % 100;
    const int m = column.GetPropInt("M", now.month);
    const int y = column.GetPropInt("Y", current_year) % 100;
    const auto [month, year] = ResolveMonth(now.month, current_year, m, y);
    if (meter.GetPropBool("DEXT", false)) return SearchReadingLines(meter, selector, month, year);
    return SearchBinData(meter, selector, month, year);
}

std::string PlcIMeterCellRoutine(TNode& meter, TNode& column) {
    return PlcIMeterCell(meter, column, CurrentTargetTime());
}

std::string MeterAsqData(const TNode& meter) {
    std::vector<std::string> lines;
    if (meter.GetPropBool("DEXT", false)) {
        lines = meter.Props;
    } else {
        const std::string data = meter.GetProp("BINDATA", "");
        std::vector<std::uint8_t> bytes;
        if (!IsDataAnswer(data) ||
            !HexToBytes(std::string_view(data).substr(0, kMaxPayloadHex), bytes)) {
            return kAsqNoData;
        }
        lines = MakeReadingLines(bytes, meter.GetPropBool("BASEONLY", false));
    }
    return MakeAsqData(lines);
}

}  // namespace zentyl
