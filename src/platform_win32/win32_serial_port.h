#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/platform/serial_port.h"

namespace zentyl {

// SerialPort over the Win32 communications API. The port is opened for overlapped I/O so that
// every wait can also end on a stop request: reads take what the driver holds and return at
// once; WaitForReadable waits for a received-character event. Writes are bounded by the line's
// write timeout (100 ms per byte plus one second).
class Win32SerialPort : public SerialPort {
  public:
    Win32SerialPort();
    ~Win32SerialPort() override;
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    // `name` is a port name such as COM5 (any number, any letter case) or a device path that
    // already begins with \\.\ .
    bool Open(const std::string& name, int baud) override;
    void Close() override;
    bool IsOpen() const override;
    std::string Name() const override { return name_; }
    int Baud() const override { return baud_; }
    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    void PurgeInput() override;
    void PurgeOutput() override;
    int Write(const std::uint8_t* bytes, int count) override;
    int Read(std::uint8_t* destination, int max) override;
    bool WaitForReadable(int ms) override;
    std::string ErrorText() const override { return error_; }

  private:
    bool Configure(int baud);
    // Closes the port after a failure of the device itself, keeping the reason; returns -1.
    int Lost(unsigned long code);
    // The same for a failure a wait saw: the next Read or Write reports it.
    void LostWhileWaiting(unsigned long code);
    // -1 once after a loss a wait saw (the port is closed by then), else 0.
    int ReportLoss();
    // Bytes the driver holds, or -1 when the device failed.
    long Queued();
    // Starts the received-character wait: false when it ended at once or the device failed.
    bool StartWait();
    // Collects the ended wait: false when the device failed (the port is then closed).
    bool EndWait();

    void* handle_;  // INVALID_HANDLE_VALUE when closed
    void* read_event_;
    void* write_event_;
    void* wait_event_;
    // The received-character wait may outlive one WaitForReadable call; its overlapped record
    // and result stay here until it completes or the port closes.
    struct PendingWait;
    std::unique_ptr<PendingWait> wait_;
    bool wait_pending_ = false;
    // A wait closed the port on a loss that no Read or Write has reported yet.
    bool loss_unreported_ = false;
    std::string name_;
    int baud_ = 0;
    std::string error_;
};

}  // namespace zentyl
