#pragma once
#include <cstdint>
#include <string>

namespace zentyl {

// The channel currently in use, filled by the channel sessions and read by the Conveyor.
// Instants are milliseconds of the monotonic clock; durations are milliseconds.
struct ChannelSession {
    bool GateMode = false;          // the channel is a gate: requests travel in Envelopes
    std::string KindWord;           // "шлюз" for a gate, "модем" for a modem
    int AttemptsLeft = 0;           // dial or connect attempts still allowed
    int MaxAttempts = 0;            // ATTEMPTS
    std::int64_t SessionStart = 0;  // the connection was established
    std::int64_t MaxTime = 0;       // MAXTIME: longest connection
    std::int64_t MinTime = 0;       // MINTIME: shortest connection before hanging up
    std::int64_t LastReceive = 0;   // bytes last arrived
    std::int64_t MaxIdle = 0;       // MAXIDLE: longest silence; also the answer timeout
    std::int64_t MaxDial = 0;       // MAXDIAL: longest wait for a dial result
    int Pause = 0;                  // PAUSE
    std::string Number;             // NUMBER: phone number dialled
    std::string Ip;                 // IP
    std::string TcpPort;            // PORT of a TCP channel
    int GatePort = 1;               // gate port for Envelope byte 7
    std::uint16_t Sequence = 0;     // next Envelope sequence number (wraps at 16 bits)
};

}  // namespace zentyl
