/*
 * Splits buffered bytes into single frames in two steps. CutFrame finds a header, waits for the
 * length it announces, then copies the frame out and drops it from the buffer. It does not test
 * the payload checksum: CheckPayloadSum does that afterwards on the cut area and needs the same
 * gate_mode, because that fixes where the length sits.
 */
#include "core/exchange/frame_cutter.h"

#include <algorithm>

namespace zentyl {
namespace {

bool HeaderAcceptable(const std::uint8_t* header, bool gate_mode) {
    if (!CheckHeaderCrc(header)) return false;
    return !gate_mode || ReadLe16(header + 5) <= MaxCarried;
}

}  // namespace

bool CutFrame(ReceiveBuffer& buffer, bool gate_mode, FrameArea& cut) {
    while (buffer.Count() >= HeaderLength && !HeaderAcceptable(buffer.Data(), gate_mode))
        buffer.DropFront(1);
    if (buffer.Count() < HeaderLength) return false;

    const std::uint8_t* front = buffer.Data();
    if (!gate_mode) {
        // 8 header bytes, the payload and 1 checksum byte: a length of 5 gives 14.
        const int n = front[7] + 9;
        if (buffer.Count() < n) return false;
        cut.fill(0);
        std::copy_n(front, n, cut.begin() + kFrameOffsetInArea);
        buffer.DropFront(n);
        return true;
    }

    const int carried = ReadLe16(front + 5);
    if (carried == 0) {
        // The gate sends an empty answer without its checksum byte; supply it here rather than
        // inserting into the buffer, which could be full.
        cut.fill(0);
        std::copy_n(front, HeaderLength, cut.begin());
        cut[HeaderLength] = 0xFF;
        buffer.DropFront(HeaderLength);
        return true;
    }
    const int n = carried + 9;
    if (buffer.Count() < n) return false;
    cut.fill(0);
    std::copy_n(front, n, cut.begin());
    buffer.DropFront(n);
    return true;
}

bool CheckPayloadSum(const FrameArea& cut, bool gate_mode) {
    if (gate_mode) {
        // The cap keeps the checksum index at or below 8 + MaxCarried.
        const int carried = std::min<int>(ReadLe16(&cut[5]), MaxCarried);
        return AdditiveSum(&cut[8], static_cast<std::size_t>(carried)) == cut[8 + carried];
    }
    const int length = cut[kFrameOffsetInArea + 7];
    return AdditiveSum(&cut[16], static_cast<std::size_t>(length)) == cut[16 + length];
}

}  // namespace zentyl
