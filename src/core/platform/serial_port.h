#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zentyl {

// One serial port with the program's fixed line settings: 8 data bits, no parity, one stop bit,
// no flow control. Reads never wait; the only waiting is WaitForReadable.
//
// Failure model: an operation on a port that is not open does nothing (Write/Read return 0).
// When the device itself goes away (unplugged adapter, closed pseudo-terminal), the failing
// Read or Write returns -1 and the port is closed, so IsOpen() turns false. A loss that
// WaitForReadable sees closes the port as well and ends the wait; the next Read or Write then
// returns -1, so a caller that reads after each wait cannot take the loss for silence.
class SerialPort {
  public:
    virtual ~SerialPort() = default;

    // (Re)opens the named port at the given speed, then raises RTS and DTR. A device without
    // modem lines (a pseudo-terminal) still opens: a failed RTS/DTR call is not a failed open.
    // Returns false when the port cannot be opened; ErrorText() then says why.
    virtual bool Open(const std::string& name, int baud) = 0;
    virtual void Close() = 0;
    // The connected state the Conveyor tests to choose the channel.
    virtual bool IsOpen() const = 0;
    virtual std::string Name() const = 0;
    virtual int Baud() const = 0;

    // Modem lines; false when the device has none or the call failed.
    virtual bool SetDtr(bool on) = 0;
    virtual bool SetRts(bool on) = 0;

    // Discard what the driver holds in the input / output direction.
    virtual void PurgeInput() = 0;
    virtual void PurgeOutput() = 0;

    // Writes the bytes (bounded by the write timeout); returns the count written, -1 on failure.
    virtual int Write(const std::uint8_t* bytes, int count) = 0;
    // Copies up to max bytes that have already arrived; never blocks; 0 when nothing is there,
    // -1 when the device failed.
    virtual int Read(std::uint8_t* destination, int max) = 0;
    // Waits up to ms for input; returns true as soon as some is readable (or the device is lost).
    virtual bool WaitForReadable(int ms) = 0;

    virtual std::string ErrorText() const = 0;
};

// Lists the names of the machine's serial ports (unordered; the caller orders them).
class SerialPortLister {
  public:
    virtual ~SerialPortLister() = default;
    virtual std::vector<std::string> ListPorts() = 0;
};

}  // namespace zentyl
