/*
 * Builds the list of serial ports for a run, tells whether a task needs one, and narrows the list
 * to the port a node names. List and range both live in the caller's PortState: the range holds
 * indexes into the list, so it must be selected again after the list is rebuilt.
 */
#include "core/channels/local_port.h"
#include "core/channels/port_names.h"
#include "core/exchange/session_errors.h"
#include "core/log/run_log.h"
#include "core/model/node.h"
#include "core/platform/serial_port.h"

namespace zentyl {

void ListComPorts(RunLog& log, SerialPortLister& lister, const PortListOptions& options,
                  PortState& ports, bool serial_needed) {
    // With a replacement the platform's lister isn't asked at all and the extra names go unused,
    // so an empty replacement ends in the branches for no ports.
    ports.PortList =
        ComposePortList(options.replace ? std::vector<std::string>{} : lister.ListPorts(),
                        options.replace ? &options.replacement : nullptr, options.extra);
    log.LogMessage(" ", LogInfo);
    if (ports.PortList.empty() && !serial_needed) {
        log.LogMessage("На данном компьютере не найдено ни одного COM-порта.", LogWarning);
        return;
    }
    if (ports.PortList.empty()) {
        log.LogMessage(
            "На данном компьютере не найдено ни одного COM-порта, исполнение задания завершено.",
            LogWarning);
        throw EError();
    }
    std::string names;
    for (const std::string& name : ports.PortList) {
        if (!names.empty()) names += ", ";
        names += name;
    }
    log.LogMessage("На данном компьютере обнаружены следующие COM-порты: " + names + ".", LogInfo);
}

bool NeedsSerialPort(const TNode& objects_root) {
    for (int i = 0; i < objects_root.ChildCount(); ++i) {
        const TNode& node = *objects_root.Child(i);
        for (const char* type : {"PLC_I_CONCENTRATOR", "PLC_II_CONCENTRATOR", "GSM_TERMINAL"}) {
            if (node.IsType(type)) return true;
        }
    }
    return false;
}

void SelectPortRange(RunLog& log, PortState& ports, const TNode& node, std::string_view def) {
    const std::string port = node.GetProp("PORT", def);
    // The whole list is selected first, so an unknown name leaves it in force. With 4 ports the
    // range is 0 to 3; a name found at index 2 narrows it to 2 to 2.
    ports.PortRangeFirst = 0;
    ports.PortRangeLast = static_cast<int>(ports.PortList.size()) - 1;
    const int found = FindPortName(ports.PortList, port);
    if (found >= 0) {
        ports.PortRangeFirst = ports.PortRangeLast = found;
    } else if (port != def) {
        log.LogMessage(
            "Указанный в файле задания COM-порт не существует или занят другим процессом!",
            LogWarning);
    }
}

}  // namespace zentyl
