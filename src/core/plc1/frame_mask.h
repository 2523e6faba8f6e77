#pragma once
// Frame images for the protocol. The protocol is saved in the task file and its archive copies,
// so the password that SET_PASSWORD and SET_PTENABLE carry (and that the concentrator echoes)
// never appears in it: those payload bytes and the checksum that would betray them show "**".
#include <cstdint>
#include <string>
#include <string_view>

#include "core/exchange/frame.h"

namespace zentyl {

bool CarriesPassword(std::uint8_t command);

// The log image of a request Frame ("CRC-HEADER-PAYLOAD-SUM"), masked when it carries a password.
std::string RequestImage(const Frame& frame);

// The whole Frame (payload length from byte 7) as hex, `separator` between two bytes; the
// payload after the command byte and the checksum are masked when `mask` is set.
std::string FrameDump(const std::uint8_t* frame, bool mask, std::string_view separator = "");

}  // namespace zentyl
