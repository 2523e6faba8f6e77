#pragma once
// One matched PLC-II answer as the handlers read it, and the texts every handler shares.
#include <cstdint>
#include <string>
#include <vector>

namespace zentyl {

class RunLog;
struct PlcIIContext;
struct RequestRecord;

struct PlcIIAnswer {
    const std::uint8_t* request = nullptr;  // the request Frame (payload from byte 8)
    const std::uint8_t* frame = nullptr;    // the answer Frame
    const std::uint8_t* payload = nullptr;  // the answer payload; payload[0] is the answer code
    int length = 0;                         // the answer's payload length L
    int concentrator = 0;                   // receiver of the request: the concentrator asked

    std::uint8_t Code() const { return payload[0]; }
    // The node ID in payload[offset .. offset + 3], low byte first; the caller has checked
    // that the answer is that long.
    std::uint32_t IdAt(int offset) const;
    // The node ID the request carried after its command byte (mailbox, node), 0 when none.
    std::uint32_t RequestId() const;
    // Whether the request or the answer carries a password that the protocol must not show.
    bool CarriesPassword() const;
};

PlcIIAnswer ViewAnswer(const RequestRecord& record);

// "%0.8X" of a node ID.
std::string Hex8(std::uint32_t id);
// Bytes as upper-case hex with "-" between them ("9C-00-12").
std::string Dashed(const std::uint8_t* bytes, int count);
// "Концентратор %0.4X".
std::string ConcentratorText(int address);

void LogInfoLine(PlcIIContext& ctx, const std::string& text);
// A node-list page (code 0x90, L > 1): its line "Концентратор A, получена страница #n со
// списком из k узлов." and the k whole node IDs it carries, in page order.
std::vector<std::uint32_t> LogNodeListPage(PlcIIContext& ctx, const PlcIIAnswer& page, int address);

// Gate mode only: the gate reports that the device behind it did not answer (an empty
// Envelope). Logs it (an error when an answer was expected) and returns true.
bool CheckNoAnswer(PlcIIContext& ctx, const RequestRecord& record);
// A header CRC or checksum that does not fit: the damaged-answer error line and true. Either
// way the answer counts as received.
bool CheckDamaged(PlcIIContext& ctx, const RequestRecord& record);
// An answer too short for what its code must carry: reported like a damaged one, never read.
void ReportShortAnswer(PlcIIContext& ctx, const PlcIIAnswer& answer);

}  // namespace zentyl
