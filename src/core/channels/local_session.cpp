#include "core/channels/local_session.h"

#include "core/exchange/conveyor.h"
#include "core/exchange/session_errors.h"
#include "core/log/run_log.h"
#include "core/model/node.h"
#include "core/plc1/requests.h"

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

void ServeConcentrator(PlcIContext& ctx, PortState& ports, TNode& node) {
    Conveyor& conveyor = ctx.conveyor;
    RunLog& log = conveyor.Log();
    const int wait = node.GetPropInt("MAXIDLE", 200);
    SelectPortRange(log, ports, node, "NONE");
    SearchConcentrator(conveyor, ports, node, wait);
    log.LogMessage(" ", LogInfo);
    log.LogMessage("Начинаем обмен с концентратором " + node.GetProp("ADDR", "") + ", порт " +
                       conveyor.ComPort().Name() + ".",
                   LogInfo);
    conveyor.ResetConveyor();
    FillPlcIRequests(ctx, node, wait);
    // Read after the requests are built: a firmware upload lowers it to 1.
    conveyor.MaxErrors = node.GetPropInt("MAXERRORS", 3);
    conveyor.RunConveyor(1, 1);
}

}  // namespace

void RunLocalPlcIConcentrators(PlcIContext& ctx, PortState& ports, TNode& root) {
    Conveyor& conveyor = ctx.conveyor;
    RunLog& log = conveyor.Log();
    for (int i = 0; i < root.ChildCount(); ++i) {
        TNode& node = *root.Child(i);
        if (!node.IsType("PLC_I_CONCENTRATOR")) continue;
        try {
            try {
                ServeConcentrator(ctx, ports, node);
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

}  // namespace zentyl
