#pragma once
// The traffic trace: every byte the program sends to a device or receives from it, with its
// time, direction and channel, one line per read or write, in a text file an operator can send
// in and zentyl-sim can play back as the device ("zentyl-sim --replay FILE").
//
// A line: "dd.mm.yyyy hh:mm:ss.zzz" TAB milliseconds since the trace began TAB channel (the port
// name, or host:port) TAB ">" (sent) or "<" (received) TAB the bytes as upper-case hexadecimal
// pairs separated by blanks. Password bytes show as "**", as in the protocol. Lines starting
// with "#" are comments (the start of each run). Lines end with CR LF.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "core/platform/clock.h"
#include "core/platform/serial_port.h"
#include "core/platform/tcp_client.h"

namespace zentyl {

class TrafficTrace {
  public:
    // carries_password: whether a frame with this command byte carries a password.
    TrafficTrace(Clock& clock, std::function<bool(std::uint8_t)> carries_password);
    ~TrafficTrace();
    TrafficTrace(const TrafficTrace&) = delete;
    TrafficTrace& operator=(const TrafficTrace&) = delete;

    // Opens the file for appending and writes the comment line; false with a reason on failure.
    bool Open(const std::filesystem::path& path, const std::string& comment, std::string& error);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // Records bytes that went out (sent) or came in on the channel; nothing while closed.
    void Record(const std::string& channel, bool sent, const std::uint8_t* bytes, int count);

  private:
    // Masking follows each direction of each channel as a stream: a frame header with a valid
    // CRC and a password-carrying command hides the payload after the command and the checksum,
    // also when the frame arrives in several pieces.
    struct Stream {
        std::array<std::uint8_t, 8> last{};  // the 8 bytes before the current one
        int seen = 0;
        int masked_left = 0;
    };

    Clock& clock_;
    std::function<bool(std::uint8_t)> carries_password_;
    std::FILE* file_ = nullptr;
    std::int64_t start_ms_ = 0;
    std::map<std::string, Stream> streams_;
};

// The trace file of a task: beside the task file, its name with ".trace" in place of the
// extension.
std::filesystem::path TraceFilePath(const std::filesystem::path& task_path);

// A serial port whose bytes go into the trace (when one is set); everything else is the port's.
class TracedSerialPort final : public SerialPort {
  public:
    explicit TracedSerialPort(SerialPort& port) : port_(port) {}
    void SetTrace(TrafficTrace* trace) { trace_ = trace; }

    bool Open(const std::string& name, int baud) override { return port_.Open(name, baud); }
    void Close() override { port_.Close(); }
    bool IsOpen() const override { return port_.IsOpen(); }
    std::string Name() const override { return port_.Name(); }
    int Baud() const override { return port_.Baud(); }
    bool SetDtr(bool on) override { return port_.SetDtr(on); }
    bool SetRts(bool on) override { return port_.SetRts(on); }
    void PurgeInput() override { port_.PurgeInput(); }
    void PurgeOutput() override { port_.PurgeOutput(); }
    int Write(const std::uint8_t* bytes, int count) override {
        const int written = port_.Write(bytes, count);
        if (trace_ && written > 0) trace_->Record(port_.Name(), true, bytes, written);
        return written;
    }
    int Read(std::uint8_t* destination, int max) override {
        const int read = port_.Read(destination, max);
        if (trace_ && read > 0) trace_->Record(port_.Name(), false, destination, read);
        return read;
    }
    bool WaitForReadable(int ms) override { return port_.WaitForReadable(ms); }
    std::string ErrorText() const override { return port_.ErrorText(); }

  private:
    SerialPort& port_;
    TrafficTrace* trace_ = nullptr;
};

// The same for a TCP connection; the channel is "host:port".
class TracedTcpClient final : public TcpClient {
  public:
    explicit TracedTcpClient(TcpClient& tcp) : tcp_(tcp) {}
    void SetTrace(TrafficTrace* trace) { trace_ = trace; }

    bool Connect(const std::string& host, int port, int timeout_ms) override {
        channel_ = host + ":" + std::to_string(port);
        return tcp_.Connect(host, port, timeout_ms);
    }
    void Close() override { tcp_.Close(); }
    bool IsOpen() const override { return tcp_.IsOpen(); }
    int Send(const std::uint8_t* bytes, int count) override {
        const int sent = tcp_.Send(bytes, count);
        if (trace_ && sent > 0) trace_->Record(channel_, true, bytes, sent);
        return sent;
    }
    int Receive(std::uint8_t* destination, int max) override {
        const int read = tcp_.Receive(destination, max);
        if (trace_ && read > 0) trace_->Record(channel_, false, destination, read);
        return read;
    }
    bool WaitForReadable(int ms) override { return tcp_.WaitForReadable(ms); }
    std::string ErrorText() const override { return tcp_.ErrorText(); }

  private:
    TcpClient& tcp_;
    TrafficTrace* trace_ = nullptr;
    std::string channel_;
};

}  // namespace zentyl
