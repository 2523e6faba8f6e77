/*
 * Works through the session as queue-then-run steps: requests are queued, RunConveyor carries them
 * out, and what the answers left behind shapes the next step. The node tree and the run lists in
 * ctx carry results between steps. The mailbox test therefore comes after the command run, and
 * SaveNetworkFiles comes last, when the lists are complete.
 */
#include "core/plc2/session.h"

#include "core/exchange/conveyor.h"
#include "core/log/run_log.h"
#include "core/model/node.h"
#include "core/plc2/commands.h"
#include "core/plc2/mailbox_requests.h"
#include "core/plc2/network_survey.h"

namespace zentyl {
namespace {

// Looks at direct children only; a MAILBOX deeper in the tree does not count.
bool HasMailbox(const TNode& concentrator) {
    for (int i = 0; i < concentrator.ChildCount(); ++i) {
        if (concentrator.Child(i)->IsType("MAILBOX")) return true;
    }
    return false;
}

void Announce(PlcIIContext& ctx, const TNode& concentrator, const std::string& what) {
    RunLog& log = ctx.conveyor.Log();
    log.LogMessage(" ", LogInfo);
    log.LogMessage("Концентратор " + concentrator.GetProp("ADDR", "") + ", " + what, LogInfo);
}

}  // namespace

void RunPlcIISession(PlcIIContext& ctx, TNode& concentrator, int initial_pool, int later_pool,
                     int timeout_ms) {
    Conveyor& conveyor = ctx.conveyor;
    // Both lists feed the structure files, so entries of an earlier session must not end up in
    // this concentrator's files.
    ctx.lists.NodeList.clear();
    ctx.lists.ParentList.clear();

    FillPlcIICommandRequests(ctx, concentrator, timeout_ms);
    conveyor.MaxErrors = concentrator.GetPropInt("MAXERRORS", 3);
    conveyor.RunConveyor(initial_pool, later_pool);

    // Read again: a firmware upload in the command phase lowers it to 1.
    conveyor.MaxErrors = concentrator.GetPropInt("MAXERRORS", 3);
    // On a gate the mailbox phases start with as many requests in flight as errors allowed.
    const int mailbox_pool = initial_pool == -1 ? conveyor.MaxErrors : initial_pool;
    // Mailboxes that GET_DATA_AUTO made in the command phase count.
    if (HasMailbox(concentrator)) {
        if (ctx.keys.Shift) {
            LoadMailboxRequests(ctx, concentrator, timeout_ms);
            conveyor.RunConveyor(mailbox_pool, later_pool);
        } else {
            // Off unless STATUS_CHECK is set. The status run ends before the answer requests are
            // queued.
            if (concentrator.GetPropBool("STATUS_CHECK", false)) {
                Announce(ctx, concentrator, "чтение регистров статуса почтовых ящиков.");
                ReadMailboxStatus(ctx, concentrator, timeout_ms);
                conveyor.RunConveyor(mailbox_pool, later_pool);
            }
            Announce(ctx, concentrator, "считывание ответов.");
            ReadMailboxAnswers(ctx, concentrator, timeout_ms);
            conveyor.RunConveyor(mailbox_pool, later_pool);
        }
    }
    // Also reached without mailboxes.
    SaveNetworkFiles(ctx, concentrator);
}

}  // namespace zentyl
