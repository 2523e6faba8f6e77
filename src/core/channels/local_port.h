#pragma once
// The serial port list, and finding and opening the port a local concentrator is on.
#include <string>
#include <string_view>
#include <vector>

namespace zentyl {

class Conveyor;
class RunLog;
class SerialPortLister;
class TNode;

// The ordered port names of the last listing and the range a search tries (indexes into it).
struct PortState {
    std::vector<std::string> PortList;
    int PortRangeFirst = 0;
    int PortRangeLast = -1;
};

// Where the names come from: the platform's lister, unless the operator named the ports
// (replacement, used as given); extra names from the settings file are added.
struct PortListOptions {
    bool replace = false;
    std::vector<std::string> replacement;
    std::vector<std::string> extra;
};

// Baud rates the port component knows; another speed text opens the port at 38400.
int BaudFromText(std::string_view speed);

// Rebuilds the list and logs it; throws EError (after a warning) when there is no port.
// With no port at all the run ends (EError) only when serial_needed: a task whose channels are
// all TCP runs on a computer without serial ports, with a warning.
void ListComPorts(RunLog& log, SerialPortLister& lister, const PortListOptions& options,
                  PortState& ports, bool serial_needed = true);
// Whether the task's objects include a channel served through a serial port: a concentrator at
// the top level or a GSM terminal.
bool NeedsSerialPort(const TNode& objects_root);
// The node's PORT (default `def`) as the range; an unknown name is warned about and the whole
// list stays selected.
void SelectPortRange(RunLog& log, PortState& ports, const TNode& node, std::string_view def);

// (Re)opens the Conveyor's serial port; with raise_on_failure an error line and EError.
bool OpenLocalPort(Conveyor& conveyor, const std::string& name, std::string_view speed,
                   bool raise_on_failure);
// Closes the port, then waits 250 ms interruptibly (a stop request raises ECancelledByUser).
void CloseLocalPort(Conveyor& conveyor);
// Closes the port without waiting and without ever throwing: the cleanup on the way out of an
// exchange that ended with an exception.
void ClosePortQuietly(Conveyor& conveyor) noexcept;

// One GET_ADDR probe on the open port; true when the concentrator of the node's ADDR answered.
// Not found: ENoDevice when raise_if_absent, else false.
bool ProbeConcentrator(Conveyor& conveyor, const TNode& node, bool raise_if_absent, int wait_ms);
// Tries every port of the range at 38400, 19200 and 9600; on success the port stays open at
// the speed that answered. An absent concentrator ends with ENoDevice from the last probe.
void SearchConcentrator(Conveyor& conveyor, const PortState& ports, const TNode& node, int wait_ms);

}  // namespace zentyl
