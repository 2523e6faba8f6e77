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

std::string FrameDump(const std::uint8_t* frame, bool mask) {
    const int l = frame[7];
    std::string dump = BytesToHex(frame, l + 9, "");
    if (mask && l > 1) {
        for (std::size_t i = 2 * 9; i < dump.size(); ++i)
            dump[i] = '*';
    }
    return dump;
}

}  // namespace zentyl
