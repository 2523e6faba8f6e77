// The PLC-I cell decoders with random BINDATA (as hexadecimal text or raw bytes), random
// selectors, months and flags, and the month arithmetic with random keys.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "core/model/node.h"
#include "core/table/asq_data.h"
#include "core/table/meter_record.h"
#include "core/table/month.h"
#include "core/table/plc1_meter_cell.h"

namespace {

// Drives the PLC-I decoders from one input: first the month functions, then a whole cell and its
// ASQ data from a made-up meter node, then the lower-level record functions on the same payload
// bytes. Nothing compares the results, so a failure shows only as a crash or an escaping
// exception.
std::string ToHex(const std::string& bytes) {
    static const char d[] = "0123456789abcdef";
    std::string s;
    // The unsigned type keeps the table index within 0 to 15; a negative char would index before
    // the table.
    for (unsigned char b : bytes) {
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zentyl;
    FuzzedDataProvider in(data, size);
    static const char* const selectors[] = {"SUM",   "T1",       "T2",       "TS",
                                            "SN",    "STATUS",   "COLD_A",   "HOT_B",
                                            "30min", "T1/00:00", "ASQ_DATA", ""};
    const std::string selector =
        in.ConsumeBool() ? in.PickValueInArray(selectors) : in.ConsumeRandomLengthString(16);
    const int m = in.ConsumeIntegral<int>();
    const int y = in.ConsumeIntegral<int>();
    const bool dext = in.ConsumeBool(), base_only = in.ConsumeBool(), as_hex = in.ConsumeBool();
    const int current_month = in.ConsumeIntegralInRange(1, 12);
    const int current_year = in.ConsumeIntegralInRange(0, 9999);
    const std::string payload = in.ConsumeRemainingBytesAsString();

    ResolveMonth(current_month, current_year, m, y);
    MonthName(m);

    TNode column;
    column.SetProp("FILTER", selector);
    // Values of m divisible by 3 leave M unset; the others give -39 to 39, so months outside the
    // calendar occur too.
    if (m % 3 != 0) column.SetPropInt("M", m % 40);
    if (y % 2 != 0) column.SetPropInt("Y", y);
    TNode meter;
    if (dext) {
        meter.SetPropsText("DEXT=YES\n" + payload);
    } else {
        // In the hexadecimal form a payload byte 0x0A becomes "820a" for odd m and "850a" for even
        // m.
        meter.SetProp("BINDATA", as_hex ? (m & 1 ? "82" : "85") + ToHex(payload) : payload);
    }
    if (base_only) meter.SetProp("BASEONLY", "YES");
    // The remainder keeps the target within 2000 to 2099: year 1999 gives 2099.
    const DateTime target =
        DateTime::FromCalendar({2000 + current_year % 100, current_month, 1, 0, 0, 0, 0});
    PlcIMeterCell(meter, column, target);
    MeterAsqData(meter);

    const std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
    MakeReadingLines(bytes, base_only);
    // Steps over whole records only; a shorter tail is left out, so no view reaches past the
    // payload.
    for (std::size_t at = 0; at + kMeterRecordSize <= bytes.size(); at += kMeterRecordSize) {
        DecodeMeterRecord(MeterRecord(bytes.data() + at, kMeterRecordSize), selector, current_month,
                          current_year % 100, base_only);
    }
    MakeAsqData(meter.Props.ToVector());
    return 0;
}
