#pragma once
#include <memory>
#include <string>

#include "core/platform/serial_port.h"

class QSerialPort;

namespace zentyl {

// SerialPort over QSerialPort, used without an event loop: every read first lets Qt pull what
// the driver holds (waitForReadyRead(0)), so a poll after a plain sleep still sees the data.
// The QSerialPort is created on first use, on the thread that uses the port.
class QtSerialPort : public SerialPort {
  public:
    QtSerialPort();
    ~QtSerialPort() override;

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
    // True when the device is gone; the port is then closed and the reason kept.
    bool DeviceLost();
    // -1 once after a loss a wait saw (the port is closed by then), else 0.
    int ReportLoss();

    std::unique_ptr<QSerialPort> port_;
    std::string name_;
    int baud_ = 0;
    std::string error_;
    // A wait closed the port on a loss that no Read or Write has reported yet.
    bool loss_unreported_ = false;
    unsigned long dtr_saved_speed_ = 0;  // speed to restore after a DTR drop by speed 0
};

class QtPortLister : public SerialPortLister {
  public:
    std::vector<std::string> ListPorts() override;
};

}  // namespace zentyl
