#pragma once
// Meter data answers (GET_M_STACK, GET_LASTPACKET): code, meter number, then 11-byte records
// whose bytes 6..10 are a time stamp (minute, hour, day - 1, month - 1, year - 2000).
#include <cstdint>
#include <string>

namespace zentyl {

class TNode;

inline constexpr int kMeterRecordSize = 11;

// "Концентратор A, счётчик N, нет данных." or "... получено K байт."
std::string MeterDataLine(int a, int l, const std::uint8_t* q);

// Moves the node's TIMEDATE forward to the newest record of the answer Frame (never back) and,
// with HOST_SAVE=YES, remembers the answering concentrator in HOST.
void UpdateMeterStamp(TNode& node, const std::uint8_t* answer);

}  // namespace zentyl
