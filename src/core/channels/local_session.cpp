/*
 * Serves the concentrators directly below the root over the serial ports, one after another, for
 * both protocol generations. One shared loop picks the children of a type, searches for the port
 * that answers, resets the Conveyor and calls the exchange it was given as a function. The
 * exchange talks over the port the search left open, so the search must come first, and the loop
 * closes that port before the next concentrator.
 */
#include "core/channels/local_session.h"

#include <functional>

#include "core/exchange/conveyor.h"
#include "core/exchange/session_errors.h"
#include "core/log/run_log.h"
#include "core/model/node.h"
#include "core/plc1/requests.h"
#include "core/plc2/session.h"

namespace zentyl {
namespace {

void LogNotFound(RunLog& log, const std::string& addr) {
    log.LogMessage("Концентратор " + addr + " не обнаружен.", LogError);
    log.LogMessage("Возможные причины:", LogInfo);
    log.LogMessage("  1. На концентратор не подано питание.", LogInfo);
    log.LogMessage("  2. Концентратор не подключен к компьютеру.", LogInfo);
    log.LogMessage("  3. Адрес концентратора указан неверно.", LogInfo);
    log.LogMessage("  4. Другое.", LogInfo);
}

// The exchange with one concentrator once its port is open and the Conveyor reset; gets the
// concentrator and the answer timeout.
using LocalExchange = std::function<void(TNode& concentrator, int timeout_ms)>;

void ServeConcentrator(Conveyor& conveyor, PortState& ports, TNode& node, bool second_generation,
                       const LocalExchange& exchange) {
    RunLog& log = conveyor.Log();
    // One value serves twice: as the sleep of each probe before it reads, and as the answer
    // timeout of the exchange. A large MAXIDLE therefore slows the search: at 1000, with 4 ports
    // and 3 speeds, the sleeps alone can take 12 s.
    const int wait = node.GetPropInt("MAXIDLE", 200);
    // A node without PORT gets "NONE", which equals the default, so the whole list is searched
    // with no warning unless a port bears that name.
    SelectPortRange(log, ports, node, "NONE");
    SearchConcentrator(conveyor, ports, node, wait);
    log.LogMessage(" ", LogInfo);
    log.LogMessage("Начинаем обмен с концентратором " + node.GetProp("ADDR", "") + ", порт " +
                       conveyor.ComPort().Name() + ".",
                   LogInfo);
    if (second_generation) log.LogMessage(" ", LogInfo);
    conveyor.ResetConveyor();
    exchange(node, wait);
}

void ServeLocalConcentrators(Conveyor& conveyor, PortState& ports, TNode& root,
                             std::string_view type, const LocalExchange& exchange) {
    RunLog& log = conveyor.Log();
    const bool second_generation = type == "PLC_II_CONCENTRATOR";
    for (int i = 0; i < root.ChildCount(); ++i) {
        TNode& node = *root.Child(i);
        if (!node.IsType(type)) continue;
        try {
            // The inner handlers end one concentrator, and control then reaches the normal close
            // below. Whatever they don't catch, or raise themselves while logging, goes to the
            // outer handler, which closes the port and leaves the loop.
            try {
                ServeConcentrator(conveyor, ports, node, second_generation, exchange);
            } catch (const ENoDevice&) {
                LogNotFound(log, node.GetProp("ADDR", ""));
            } catch (const ETooManyErrors&) {
                log.LogMessage("Слишком много ошибок, работа с концентратором завершена.", LogInfo);
            }
        } catch (...) {
            ClosePortQuietly(conveyor);
            throw;
        }
        CloseLocalPort(conveyor);
    }
}

}  // namespace

void RunLocalPlcIConcentrators(PlcIContext& ctx, PortState& ports, TNode& root) {
    ServeLocalConcentrators(ctx.conveyor, ports, root, "PLC_I_CONCENTRATOR",
                            [&ctx](TNode& node, int wait) {
                                FillPlcIRequests(ctx, node, wait);
                                // Read after the requests are built: a firmware upload lowers
                                // it to 1.
                                ctx.conveyor.MaxErrors = node.GetPropInt("MAXERRORS", 3);
                                ctx.conveyor.RunConveyor(1, 1);
                            });
}

void RunLocalPlcIIConcentrators(PlcIIContext& ctx, PortState& ports, TNode& root) {
    // The session gets the same context whose Conveyor made the search, so it runs over the port
    // just found.
    ServeLocalConcentrators(
        ctx.conveyor, ports, root, "PLC_II_CONCENTRATOR",
        [&ctx](TNode& node, int wait) { RunPlcIISession(ctx, node, 1, 1, wait); });
}

}  // namespace zentyl
