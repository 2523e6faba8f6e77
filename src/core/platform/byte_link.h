#pragma once
#include <cstdint>
#include <string>

namespace zentyl {

// A line that carries bytes between the program and a device: the serial port of a local
// concentrator or of the GSM terminal, or the TCP connection to a gate or a modem. The exchange
// writes, reads and waits through it and never learns which kind of line it is.
//
// Failure model of the lines below: operations on a closed link do nothing (Write and Read
// return 0, WaitForReadable returns false at once). When the device or the peer goes away, the
// failing call returns -1 (a wait returns true), the line closes and Lost() turns true.
class ByteLink {
  public:
    virtual ~ByteLink() = default;

    virtual bool IsOpen() const = 0;
    // Writes the bytes; the count written, -1 when the device failed.
    virtual int Write(const std::uint8_t* bytes, int count) = 0;
    // Copies up to max bytes that have already arrived; never blocks; -1 when the device failed.
    virtual int Read(std::uint8_t* destination, int max) = 0;
    // Waits up to ms for input; true as soon as some is readable.
    virtual bool WaitForReadable(int ms) = 0;
    // Why the line last failed to open or went away.
    virtual std::string ErrorText() const = 0;
    // The line went away under an operation of this link (unplugged adapter, closed
    // pseudo-terminal, peer closed the connection). A line closed on purpose is not lost; a
    // line opened again is no longer lost.
    virtual bool Lost() const = 0;
};

}  // namespace zentyl
