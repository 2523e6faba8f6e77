#pragma once
// The reading lines of a GET_M_STACK payload, as the data table's meter decoding makes them.
#include <cstdint>
#include <string>
#include <vector>

namespace zentyl {

std::vector<std::string> PlcIReadingLines(const std::uint8_t* payload, int length, bool base_only);

}  // namespace zentyl
