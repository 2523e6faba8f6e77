/*
 * Composes the command texts for meters. SplitLongCommand frames a block of data with padding and
 * a CRC and cuts it into groups of four bytes, each made into a raw command by MeterFrameText.
 * SetTtCommandText works one level higher: it packs switching times and the month and day masks
 * into the HEX key of a long command, which has to be split in turn before it can be sent.
 */
#include "core/plc1/meter_texts.h"

#include <stdexcept>

#include "core/exchange/frame.h"
#include "core/exchange/hex.h"
#include "core/model/node.h"
#include "core/model/text.h"
#include "core/plc1/plc1_names.h"

namespace zentyl {
namespace {

// The result is two digits for any input, so the pieces joined by SetTtCommandText keep their
// places in the block.
std::string HexByte(int v) {
    const std::uint8_t b = static_cast<std::uint8_t>(v & 0xFF);
    return BytesToHex(&b, 1, "");
}

std::string RemoveSpaces(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c != ' ') out += c;
    }
    return out;
}

int DecimalOr(std::string_view text, int fallback) {
    const auto v = ParseInt32(text);
    return v ? *v : fallback;
}

}  // namespace

int DecimalListMask(std::string_view list, int count) {
    int mask = 0;
    for (int k = 0; k < count; ++k) {
        if (list.find(IntToStr(k)) != std::string_view::npos) mask |= 1 << k;
    }
    return mask;
}

std::string MeterFrameText(std::uint16_t receiver, const std::uint8_t (&payload)[5], bool answer) {
    Frame frame;
    WriteFrameHeader(frame, kOwnAddress, receiver, payload[0], 5);
    // Starts at 1 because the header has already put payload[0] in byte 8.
    for (int i = 1; i < 5; ++i)
        frame.bytes[static_cast<std::size_t>(8 + i)] = payload[i];
    // Takes bytes 3 to 12: the five header bytes after the CRC, then the five payload bytes. The
    // frame is never sealed here, and neither its CRC nor its checksum is part of the text.
    std::string text = "TYPE=COMMAND; RUN=" + BytesToHex(&frame.bytes[3], 10, "");
    if (answer) text += "; ANSWER=YES";
    return text;
}

std::vector<std::uint8_t> LongCommandData(std::string_view hex) {
    // Spaces go before the digits are paired, so "01 02" and "0102" give the same two bytes.
    const std::string s = RemoveSpaces(TrimView(hex));
    std::vector<std::uint8_t> data;
    std::size_t pos = 0;
    while (pos < s.size()) {
        // Pairs of digits; a text of odd length ends in one group of three.
        const std::size_t width = (s.size() - pos == 3 || s.size() - pos == 1) ? s.size() - pos : 2;
        data.push_back(static_cast<std::uint8_t>(HexToInt(std::string_view(s).substr(pos, width))));
        pos += width;
    }
    return data;
}

std::vector<std::string> SplitLongCommand(int device, int type, std::string_view hex, bool answer) {
    std::vector<std::uint8_t> block = LongCommandData(hex);
    if (static_cast<int>(block.size()) > kMaxLongCommandData) {
        throw std::invalid_argument("");
    }
    // The CRC is taken before the padding is added and so covers only the real data; the pad count
    // travels beside it in the four closing bytes.
    const std::uint32_t crc = Crc24(block.data(), block.size());
    // Five data bytes need 3 of padding, and with the four closing bytes the block is 12 long, or
    // three groups. Data that already fills its groups gets no padding.
    const int pad = static_cast<int>((4 - block.size() % 4) % 4);
    block.insert(block.end(), static_cast<std::size_t>(pad), 0);
    block.push_back(static_cast<std::uint8_t>(pad));
    block.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    block.push_back(static_cast<std::uint8_t>((crc >> 8) & 0xFF));
    block.push_back(static_cast<std::uint8_t>((crc >> 16) & 0xFF));

    const std::uint16_t address =
        static_cast<std::uint16_t>(device == -1 ? kAllMetersAddress : kMeterAddressBase + device);
    // Tells the meter how many 0xD9 commands follow the opening 0xD8. Padding and closing bytes
    // make the size a multiple of 4, so the loop below never reads past the end.
    const auto groups = static_cast<std::uint8_t>(block.size() / 4);
    std::vector<std::string> lines;
    lines.push_back(MeterFrameText(
        address,
        {0xD8, static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(address >> 8),
         static_cast<std::uint8_t>(type), groups},
        answer));
    for (std::size_t k = 0; k < block.size(); k += 4) {
        lines.push_back(MeterFrameText(
            address, {0xD9, block[k], block[k + 1], block[k + 2], block[k + 3]}, answer));
    }
    return lines;
}

std::string SetTtCommandText(const TNode& command) {
    // TYPE_HEX is read as hex, so this is type 16.
    std::string text = "TYPE=COMMAND; RUN=EM_LONG_COMMAND; TYPE_HEX=10";
    const std::string device = command.GetProp("DEVICE", "");
    // Without DEVICE the key is left out, and the long command then falls back to -1, the address
    // of all meters.
    if (!device.empty()) text += "; DEVICE=" + device;
    text += "; HEX=";
    // The times enter the block in the order in which their lines stand in the node; they are not
    // sorted.
    for (const std::string_view line : command.Props) {
        const std::string_view head = std::string_view(line).substr(0, 2);
        if (head != "T1" && head != "T2" && head != "T3" && head != "T4") continue;
        // Form Tn=HH:MM: tariff at character 2, hour at 4..5, minute at 7..8.
        const std::string_view l = line;
        const int n = DecimalOr(l.substr(1, 1), 1);
        // The size tests keep substr from throwing on a short line: "T1" alone counts as 00:00.
        const int hour = DecimalOr(l.size() > 3 ? l.substr(3, 2) : std::string_view(), 0);
        const int minute = DecimalOr(l.size() > 6 ? l.substr(6, 2) : std::string_view(), 0);
        // Each value is one byte of the block; masking keeps a stray value from widening it.
        text += HexByte(minute) + HexByte((n - 1) * 32 + hour);
    }
    const std::string months = command.GetProp("M", "ALL");
    // Months count from 0, one bit each, and the mask is written low byte first: ALL becomes
    // "FF0F", and M=2,5 sets bits 2 and 5 and becomes "2400".
    const int month_mask = months == "ALL" ? 0x0FFF : DecimalListMask(months, 12);
    text += HexByte(month_mask) + HexByte(month_mask >> 8);
    const std::string days = command.GetProp("D", "ALL");
    text += HexByte(days == "ALL" ? 0xFF : DecimalListMask(days, 8));
    if (command.GetPropBool("ANSWER", false)) text += "; ANSWER=YES";
    return text;
}

}  // namespace zentyl
