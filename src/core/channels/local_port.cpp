/*
 * Opens the computer's serial ports and looks on them for one concentrator by its address. The
 * search takes the speeds in its outer loop and the ports in its inner one, opens each pair and
 * sends one probe frame; the first matching answer ends it with the port left open. Every function
 * acts on the one serial port the Conveyor hands out, so opening a port closes the previous one.
 * The caller must have set the range in PortState before a search.
 */
#include "core/channels/local_port.h"

#include <array>

#include "core/exchange/conveyor.h"
#include "core/exchange/session_errors.h"
#include "core/log/run_log.h"
#include "core/model/node.h"
#include "core/model/text.h"
#include "core/plc1/plc1_names.h"

namespace zentyl {

// The text must match a table entry exactly: "9600" gives 9600, while "9601" or " 9600" gives
// 38400. Only table entries are parsed, so the dereferenced result always holds a number.
int BaudFromText(std::string_view speed) {
    static constexpr std::array<std::string_view, 15> kBaudNames = {
        "110",   "300",   "600",   "1200",  "2400",   "4800",   "9600",  "14400",
        "19200", "38400", "56000", "57600", "115200", "128000", "256000"};
    for (std::string_view name : kBaudNames) {
        if (name == speed) return static_cast<int>(*ParseInt32(name));
    }
    return 38400;
}

bool OpenLocalPort(Conveyor& conveyor, const std::string& name, std::string_view speed,
                   bool raise_on_failure) {
    SerialPort& port = conveyor.ComPort();
    bool opened = false;
    // An exception while closing or opening counts as a failed open, so a search can move on to
    // its next port.
    try {
        if (port.IsOpen()) port.Close();
        opened = port.Open(name, BaudFromText(speed));
    } catch (...) {
        opened = false;
    }
    if (!opened && raise_on_failure) {
        conveyor.Log().LogMessage("Невозможно открыть локальный порт " + name, LogError);
        throw EError();
    }
    return opened;
}

void ClosePortQuietly(Conveyor& conveyor) noexcept {
    try {
        conveyor.ComPort().Close();
    } catch (...) {
        // Nothing sensible is left to do with a port that fails to close.
    }
}

void CloseLocalPort(Conveyor& conveyor) {
    ClosePortQuietly(conveyor);
    conveyor.PumpWait(250);
}

// An answer counts only when exactly 12 bytes were read and bytes 3 and 4 hold ADDR, low byte
// first: ADDR 1234 (hex) must arrive as 34, then 12. An incomplete write leaves count at 0 and
// ends as "not found".
bool ProbeConcentrator(Conveyor& conveyor, const TNode& node, bool raise_if_absent, int wait_ms) {
    const auto addr = static_cast<std::uint16_t>(node.GetPropHex("ADDR", 0));
    Frame probe;
    WriteFrameHeader(probe, kOwnAddress, addr, kGetAddr, 1);
    SealFrame(probe);
    SerialPort& port = conveyor.ComPort();
    std::array<std::uint8_t, FrameRecordSize> reply{};
    int count = 0;
    // Bytes left over from an earlier probe would change the count and shift the offsets checked
    // below.
    port.PurgeInput();
    port.PurgeOutput();
    if (port.Write(probe.bytes.data(), probe.WireSize()) == probe.WireSize()) {
        // A plain sleep: the concentrator's answer is taken in one read after it.
        conveyor.GetClock().Sleep(wait_ms);
        port.WaitForReadable(0);
        count = port.Read(reply.data(), static_cast<int>(reply.size()));
    }
    // Only the sender decides; the answer's CRC and checksum are not examined.
    const bool found = count == 12 && ReadLe16(&reply[3]) == addr;
    if (found) {
        conveyor.Log().LogMessage(
            "Концентратор " + node.GetProp("ADDR", "") + " обнаружен. Порт " + port.Name() + ".",
            LogInfo);
        return true;
    }
    if (raise_if_absent) throw ENoDevice();
    return false;
}

void SearchConcentrator(Conveyor& conveyor, const PortState& ports, const TNode& node,
                        int wait_ms) {
    RunLog& log = conveyor.Log();
    log.LogMessage(" ", LogInfo);
    log.LogMessage("Начинаем поиск концентратора " + node.GetProp("ADDR", "") + ".", LogInfo);
    const int first = ports.PortRangeFirst;
    const int last = std::min(ports.PortRangeLast, static_cast<int>(ports.PortList.size()) - 1);
    for (std::size_t s = 0; s < SearchSpeeds.size(); ++s) {
        const std::string speed(SearchSpeeds[s]);
        for (int i = first; i <= last; ++i) {
            const std::string& name = ports.PortList[static_cast<std::size_t>(i)];
            log.LogMessage("Пробуем порт " + name + ", скорость обмена " + speed + ".", LogInfo);
            if (!OpenLocalPort(conveyor, name, speed, false)) continue;
            // Only the last speed on the last port lets the probe raise ENoDevice; earlier misses
            // return false and the loop goes on.
            const bool last_try = s + 1 == SearchSpeeds.size() && i == last;
            try {
                if (ProbeConcentrator(conveyor, node, last_try, wait_ms)) return;
            } catch (...) {
                // Closed without the interruptible wait, whose ECancelledByUser could replace the
                // exception under way.
                ClosePortQuietly(conveyor);
                throw;
            }
            CloseLocalPort(conveyor);
        }
    }
}

}  // namespace zentyl
