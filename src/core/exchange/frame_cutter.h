#pragma once
// Cutting complete frames out of the received bytes.
#include "core/exchange/frame.h"
#include "core/exchange/receive_buffer.h"

namespace zentyl {

// Moves one complete frame from the front of buffer into cut and returns true; returns false
// and leaves the incomplete frame in place when more bytes are needed.
//
// Only the header CRC decides where a frame begins: while 8 or more bytes are buffered and the
// front 8 do not form a valid header, one byte is dropped. In gate mode a header announcing
// more than MaxCarried bytes cannot be an Envelope and is dropped the same way.
//
// cut is zeroed first. Outside gate mode the Frame lands at offset 8; in gate mode the Envelope
// lands at offset 0 (so its carried Frame is again at offset 8). A gate's empty answer (N = 0,
// 8 bytes, no checksum byte) is completed with the checksum 0xFF and cut at once.
bool CutFrame(ReceiveBuffer& buffer, bool gate_mode, FrameArea& cut);

// Checks the additive checksum of the frame last cut (the Frame's payload outside gate mode,
// the Envelope's carried bytes in gate mode).
bool CheckPayloadSum(const FrameArea& cut, bool gate_mode);

}  // namespace zentyl
