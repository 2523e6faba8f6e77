// The PLC-I read benchmark over the Win32 serial port. The simulated network runs outside this
// program on the named COM port (under Wine: zentyl-sim on Linux, its pseudo-terminal linked as
// the COM port; bench/plc1/wine_read does that). The bytes on the line are counted at the port.
// Target: wall / wire at most 1.15.
// Run: bench_plc1_read_com.exe COMn [meters] [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/plc1/plc1_read.h"
#include "platform_win32/win32_serial_port.h"
#include "platform_win32/win32_tcp_client.h"

namespace {

// Counts every byte the program writes to and reads from the line.
class CountingPort : public zentyl::Win32SerialPort {
  public:
    long long bytes = 0;
    int Write(const std::uint8_t* data, int count) override {
        const int n = Win32SerialPort::Write(data, count);
        bytes += n > 0 ? n : 0;
        return n;
    }
    int Read(std::uint8_t* destination, int max) override {
        const int n = Win32SerialPort::Read(destination, max);
        bytes += n > 0 ? n : 0;
        return n;
    }
};

}  // namespace

int main(int argc, char** argv) {
    using namespace zentyl;
    if (argc < 2) {
        std::fputs("usage: bench_plc1_read_com COMn [meters] [rounds]\n", stderr);
        return 2;
    }
    const std::string port_name = argv[1];
    const int meters = argc > 2 ? std::atoi(argv[2]) : 300;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    std::printf("meters %d at %d bit/s on %s, %d rounds\n", meters, bench::kSpeed,
                port_name.c_str(), rounds);
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        bench::ReadRig<CountingPort, Win32TcpClient> rig;
        const bench::ReadFigures f = bench::ReadMeters(rig, port_name, meters);
        bench::PrintRound(r + 1, f, rig.port.bytes);
        if (f.stored == meters)
            best = std::min(best, f.wall_s / bench::WireSeconds(rig.port.bytes));
    }
    std::printf("best ratio %.3f (target <= 1.15)\n", best);
    return 0;
}
