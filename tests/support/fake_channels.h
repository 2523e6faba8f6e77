/*
 * Gives tests a serial port, a port list and a TCP client that need no hardware or network. Tests
 * prepare them through public fields, such as the names that exist or a refused connection, drive
 * them through the platform interfaces, and afterwards read what was recorded. Both devices pass
 * their bytes through a Line built on the test's virtual clock.
 */
#pragma once
#include <set>
#include <string>
#include <vector>

#include "core/platform/serial_port.h"
#include "core/platform/tcp_client.h"
#include "tests/support/scripted_channel.h"

namespace zentyl::testing {

// A serial port over a ScriptedChannel. Ports named in Existing open (all names when Existing
// is empty); a failed device closes the port like an unplugged adapter.
class FakeSerialPort : public SerialPort {
  public:
    // ExchangeRig checks for a constructor taking the clock and passes its own, so the line and
    // the pump share one time.
    explicit FakeSerialPort(VirtualClock& clock) : Line(clock) {}

    ScriptedChannel Line;
    std::set<std::string> Existing;
    // When false, SetDtr and SetRts fail and leave Dtr and Rts alone, but Open still succeeds.
    bool HasModemLines = true;
    int InputPurges = 0;
    int OutputPurges = 0;
    bool Dtr = false;
    bool Rts = false;

    bool Open(const std::string& name, int baud) override;
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    std::string Name() const override { return name_; }
    int Baud() const override { return baud_; }
    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    void PurgeInput() override;
    // Only counts the call; bytes already written to Line are not withdrawn.
    void PurgeOutput() override { ++OutputPurges; }
    int Write(const std::uint8_t* bytes, int count) override;
    int Read(std::uint8_t* destination, int max) override;
    bool WaitForReadable(int ms) override;
    std::string ErrorText() const override { return error_; }

  private:
    int Checked(int result);
    bool open_ = false;
    std::string name_;
    int baud_ = 0;
    std::string error_;
};

class FakePortLister : public SerialPortLister {
  public:
    std::vector<std::string> Ports;
    std::vector<std::string> ListPorts() override { return Ports; }
};

// A TCP connection over a ScriptedChannel; Refuse makes Connect fail.
class FakeTcpClient : public TcpClient {
  public:
    explicit FakeTcpClient(VirtualClock& clock) : Line(clock) {}

    ScriptedChannel Line;
    bool Refuse = false;
    std::string Host;
    int Port = 0;

    bool Connect(const std::string& host, int port, int timeout_ms) override;
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    int Send(const std::uint8_t* bytes, int count) override;
    int Receive(std::uint8_t* destination, int max) override;
    bool WaitForReadable(int ms) override;
    std::string ErrorText() const override { return error_; }

  private:
    int Checked(int result);
    bool open_ = false;
    // Keeps the text of the last failure until a Connect succeeds; Close does not clear it.
    std::string error_;
};

}  // namespace zentyl::testing
