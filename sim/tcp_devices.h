#pragma once
// GPRS/TCP gates and modems of a task served on 127.0.0.1: one listening socket per channel
// object (its PORT; 0 picks a free port), one connection at a time, the device behind it a
// GateDevice or a TransparentModem, served by a background thread until Stop() or destruction.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/gate_device.h"
#include "sim/serving_loop.h"
#include "sim/sim_config.h"

namespace zentyl::sim {

struct TcpEndpoint {
    std::string name;
    int port = 0;  // the port served (refuse: the port reserved and left closed)
};

class TcpDevices {
  public:
    // Binds every device's port and starts serving; throws std::system_error when a port cannot
    // be bound.
    TcpDevices(const std::vector<TcpDeviceConfig>& devices, DateTime started, WallClock wall,
               TraceSink trace = {});
    ~TcpDevices();
    TcpDevices(const TcpDevices&) = delete;
    TcpDevices& operator=(const TcpDevices&) = delete;

    void Stop();
    const std::vector<TcpEndpoint>& Endpoints() const { return endpoints_; }
    int Port(const std::string& name) const;
    int Connections(const std::string& name) const;
    std::vector<ConcentratorState> States(const std::string& name) const;

  private:
    struct Served {
        TcpDeviceConfig config;
        std::unique_ptr<CarrierDevice> device;
        int listener = -1;
        int client = -1;
        int connections = 0;
        std::int64_t answered = 0;          // answer bytes written on this connection
        std::vector<std::uint8_t> backlog;  // trickle: bytes still to go
        std::int64_t next_trickle_ns = 0;
    };

    std::int64_t Watch(std::vector<pollfd>& fds);
    void Serve(std::span<const pollfd> fds);
    void Accept(Served& s);
    void ReadClient(Served& s, std::int64_t now_ns);
    void WriteDue(Served& s, std::int64_t now_ns);
    void Drop(Served& s, bool reset);
    std::size_t IndexOf(const std::string& name) const;

    std::vector<TcpEndpoint> endpoints_;
    std::vector<Served> served_;
    std::vector<std::pair<std::size_t, bool>> owners_;  // device, is the client socket
    mutable std::mutex mutex_;
    ServingLoop loop_{mutex_};
};

}  // namespace zentyl::sim
