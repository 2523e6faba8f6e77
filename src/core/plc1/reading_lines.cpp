/*
 * Passes a payload to MakeReadingLines as a span and returns no lines for a zero or negative
 * length.
 */
#include "core/plc1/reading_lines.h"

#include <span>

#include "core/table/meter_record.h"

namespace zentyl {

std::vector<std::string> PlcIReadingLines(const std::uint8_t* payload, int length, bool base_only) {
    if (length <= 0) return {};
    return MakeReadingLines(
        std::span<const std::uint8_t>(payload, static_cast<std::size_t>(length)), base_only);
}

}  // namespace zentyl
