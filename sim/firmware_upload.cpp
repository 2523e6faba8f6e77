/*
 * Checks Intel HEX lines and keeps the tally of an upload. A start call resets the counts, then
 * TakeLine passes each line to the checker and books it as taken or bad; record contents are
 * checked, not stored.
 */
#include "sim/firmware_upload.h"

#include <vector>

namespace zentyl::sim {
namespace {

int HexDigit(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool IsIntelHexLine(const std::uint8_t* text, int length, bool& end_of_file) {
    end_of_file = false;
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n'))
        --length;
    // The shortest record is a colon and five bytes (count, two address bytes, type, checksum): 11
    // characters. Behind the colon the digits must pair up.
    if (length < 11 || text[0] != ':' || (length - 1) % 2 != 0) return false;
    std::vector<std::uint8_t> bytes;
    for (int i = 1; i < length; i += 2) {
        const int h = HexDigit(text[i]);
        const int l = HexDigit(text[i + 1]);
        if (h < 0 || l < 0) return false;
        bytes.push_back(static_cast<std::uint8_t>(h * 16 + l));
    }
    // The count byte covers the data alone. ":00000001FF" has count 0 and five bytes, and 01 + FF
    // wraps to 0.
    if (bytes.size() != static_cast<std::size_t>(bytes[0]) + 5) return false;
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes)
        sum = static_cast<std::uint8_t>(sum + b);
    if (sum != 0) return false;
    end_of_file = bytes[3] == 0x01;
    return true;
}

void FirmwareUpload::StartStream(int lines) {
    expected_ = lines;
    lines_ = bad_ = 0;
    erased_ = complete_ = false;
}

void FirmwareUpload::StartErase() {
    erased_ = true;
    expected_ = -1;
    lines_ = bad_ = 0;
    complete_ = false;
}

bool FirmwareUpload::TakeLine(const std::uint8_t* text, int length) {
    bool end_of_file = false;
    if (!Active() || !IsIntelHexLine(text, length, end_of_file)) {
        ++bad_;
        return false;
    }
    ++lines_;
    if (end_of_file) complete_ = true;
    return true;
}

}  // namespace zentyl::sim
