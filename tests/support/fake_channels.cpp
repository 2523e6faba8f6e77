/*
 * Carries out a serial port and a TCP client on scripted lines. Opening sets the open flag and the
 * error text; transfers reach the line only while that flag is set and otherwise return 0. Each
 * transfer result passes through Checked, where a negative value closes the device, so later calls
 * find it closed until it is opened again.
 */
#include "tests/support/fake_channels.h"

namespace zentyl::testing {

bool FakeSerialPort::Open(const std::string& name, int baud) {
    open_ = false;
    name_ = name;
    baud_ = baud;
    // By now the port counts as closed and the new name and speed are stored, so after a refused
    // Open the caller still reads the name it tried.
    if (!Existing.empty() && !Existing.count(name)) {
        error_ = "No such file or directory";
        return false;
    }
    error_.clear();
    open_ = true;
    SetRts(true);  // a device without modem lines still opens
    SetDtr(true);
    return true;
}

bool FakeSerialPort::SetDtr(bool on) {
    if (!open_ || !HasModemLines) return false;
    Dtr = on;
    return true;
}

bool FakeSerialPort::SetRts(bool on) {
    if (!open_ || !HasModemLines) return false;
    Rts = on;
    return true;
}

void FakeSerialPort::PurgeInput() {
    ++InputPurges;
    Line.DiscardDue();
}

int FakeSerialPort::Checked(int result) {
    if (result < 0) {
        open_ = false;
        error_ = "Device vanished";
    }
    return result;
}

int FakeSerialPort::Write(const std::uint8_t* bytes, int count) {
    return open_ ? Checked(Line.Write(bytes, count)) : 0;
}

int FakeSerialPort::Read(std::uint8_t* destination, int max) {
    return open_ ? Checked(Line.Read(destination, max)) : 0;
}

bool FakeSerialPort::WaitForReadable(int ms) {
    return open_ && Line.WaitForReadable(ms);
}

bool FakeTcpClient::Connect(const std::string& host, int port, int timeout_ms) {
    Host = host;
    Port = port;
    // A refusal gives the line a wait of 0 in place of timeout_ms; Host and Port are already
    // recorded.
    if (Refuse) {
        error_ = "Connection refused";
        Line.WaitForReadable(0);
        open_ = false;
        (void)timeout_ms;
        return false;
    }
    error_.clear();
    open_ = true;
    return true;
}

int FakeTcpClient::Checked(int result) {
    if (result < 0) {
        open_ = false;
        error_ = "Remote host closed the connection";
    }
    return result;
}

int FakeTcpClient::Send(const std::uint8_t* bytes, int count) {
    return open_ ? Checked(Line.Write(bytes, count)) : 0;
}

int FakeTcpClient::Receive(std::uint8_t* destination, int max) {
    return open_ ? Checked(Line.Read(destination, max)) : 0;
}

bool FakeTcpClient::WaitForReadable(int ms) {
    return open_ && Line.WaitForReadable(ms);
}

}  // namespace zentyl::testing
