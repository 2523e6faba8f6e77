#include "core/plc1/frame_mask.h"

#include "core/exchange/hex.h"
#include "core/plc1/plc1_names.h"

namespace zentyl {

bool CarriesPassword(std::uint8_t command) {
    return command == kSetPassword || command == kSetPtEnable;
}

std::string RequestImage(const Frame& frame) {
    std::string image = FrameImage(frame);
    if (!CarriesPassword(frame.Command()) || frame.Length() <= 1) return image;
    // Groups: CRC(6) - header(10) - payload - checksum; keep the command's two digits.
    const std::size_t payload = 6 + 1 + 10 + 1;
    for (std::size_t i = payload + 2; i < image.size(); ++i) {
        if (image[i] != '-') image[i] = '*';
    }
    return image.substr(0, MaxFrameImageLength);
}

std::string FrameDump(const std::uint8_t* frame, bool mask, std::string_view separator) {
    const int l = frame[7];
    if (!mask || l <= 1) return BytesToHex(frame, l + 9, separator);
    // Header and command byte as they are, everything after them hidden.
    std::string dump = BytesToHex(frame, 9, separator);
    for (int i = 9; i < l + 9; ++i) {
        dump += separator;
        dump += "**";
    }
    return dump;
}

}  // namespace zentyl
