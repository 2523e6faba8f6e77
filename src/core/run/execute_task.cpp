/*
 * Carries out the exchange phase of a run and turns whatever ends it into an outcome. The channel
 * entries are called one after another, and the first exception that escapes one skips the rest. A
 * stop becomes a user stop and anything else an abort with a readable reason; all paths then meet
 * again for the closing protocol lines and the cleanup. The outcome goes into the report and, as
 * text, into the synopsis that FinishRun adds to the launch history.
 */
#include <new>
#include <typeinfo>

#include "core/exchange/session_errors.h"
#include "core/run/run_driver.h"

namespace zentyl {

// Rethrows the stored exception so that the catch clauses can sort it by type. They are tried from
// top to bottom, so std::bad_alloc has to stay above its base std::exception, or its own text
// would never be used.
std::string DescribeFailure(const std::exception_ptr& failure) {
    if (!failure) return "неизвестная ошибка";
    try {
        std::rethrow_exception(failure);
    } catch (const EError&) {
        return "ошибка канала (EError)";
    } catch (const ENoDevice&) {
        return "устройство не обнаружено (ENoDevice)";
    } catch (const ETooManyErrors&) {
        return "слишком много ошибок (ETooManyErrors)";
    } catch (const EBusy&) {
        return "линия занята (EBusy)";
    } catch (const ENoCarrier&) {
        return "нет несущей (ENoCarrier)";
    } catch (const ECancelledByUser&) {
        return "остановлено пользователем (ECancelledByUser)";
    } catch (const EDialTimeIsOver&) {
        return "истекло время ожидания соединения (EDialTimeIsOver)";
    } catch (const ECancelledByGlobalTimeout&) {
        return "истекло максимальное время связи (ECancelledByGlobalTimeout)";
    } catch (const ECancelledByLocalTimeout&) {
        return "истекло максимальное время простоя канала (ECancelledByLocalTimeout)";
    } catch (const std::bad_alloc&) {
        return "недостаточно памяти";
    } catch (const std::exception& e) {
        const std::string what = e.what();
        // An exception with an empty text is named by its type, so that the reason is not blank.
        return what.empty() ? std::string(typeid(e).name()) : what;
    } catch (...) {
    }
    return "неизвестная ошибка";
}

namespace {

// Gate mode belongs to the gate channels alone: it is off again however an entry ends.
class GateModeScope {
  public:
    GateModeScope(bool& gate_mode, bool on) : gate_mode_(gate_mode) { gate_mode_ = on; }
    // Clears the flag instead of restoring the value the constructor found, so these scopes must
    // not be nested.
    ~GateModeScope() { gate_mode_ = false; }
    GateModeScope(const GateModeScope&) = delete;
    GateModeScope& operator=(const GateModeScope&) = delete;

  private:
    bool& gate_mode_;
};

}  // namespace

void RunDriver::ServeChannels() {
    // This runs inside the try block of ExecuteTask: if it throws, the run is aborted before the
    // first channel entry.
    if (hooks_.ClearRunLists) hooks_.ClearRunLists(true);
    for (const ChannelEntryRef& ref : kChannelOrder) {
        const ChannelEntry& entry = hooks_.Channels.*ref.Entry;
        if (!entry) continue;
        // A stop given while an entry had nothing to wait for still ends the run here.
        if (c_.state.StopRequested) throw ECancelledByUser();
        GateModeScope gate(c_.gate_mode, ref.GateMode);
        entry(*c_.task.ObjectsRoot);
    }
}

void RunDriver::ExecuteTask() {
    RunLog& log = c_.log;
    RunState& state = c_.state;
    const std::string& name = c_.task.TaskFileName;
    c_.counters.Reset();
    log.LogMessage(FormatDateTime(c_.clock.Now()), LogInfo);
    log.LogMessage("Версия программы: '" + c_.app_title + "'.", LogInfo);
    log.LogMessage(" ", LogInfo);
    log.LogMessage("Начинаем исполнение задания '" + name + "'.", LogInfo);
    // The window stays usable during the run (Stop, Esc), hence the arrow with the hourglass;
    // the default cursor is back when the run ends, however it ends.
    const BusyCursor run_cursor(c_.ui, BusyKind::AppStarting);
    // A request left over from an earlier run would make ServeChannels throw before its first
    // entry.
    state.StopRequested = false;

    try {
        ServeChannels();
        report_.Outcome = RunOutcome::Passed;
    } catch (const ECancelledByUser&) {
        log.LogMessage(" ", LogInfo);
        log.LogMessage("Выполнение задания прервано пользователем.", LogWarning);
        report_.Outcome = RunOutcome::UserStop;
        // RunAutoMode checks this after the run and then ends its sequence instead of loading the
        // next task.
        state.AutoMode = false;
    } catch (...) {
        report_.FailureReason = DescribeFailure(std::current_exception());
        log.LogMessage(" ", LogInfo);
        log.LogMessage("Выполнение задания прервано из-за ошибки: " + report_.FailureReason,
                       LogError);
        report_.Outcome = RunOutcome::Aborted;
    }
    c_.gate_mode = false;
    // PrepareSteps emptied the synopsis when the run began; a run that passed adds a tab and the
    // word Passed here.
    state.RunSynopsis += "\t" + std::string(OutcomeText(report_.Outcome));

    log.LogMessage(" ", LogInfo);
    log.LogMessage("Задание '" + name + "' выполнено.", LogInfo);
    log.LogRunSummary(c_.task.DataTime, state.GsmDuration, state.RunSynopsis);
    // A failure in this step or the next is logged but not added to PostRunFailures, so it does
    // not change the result of Ok().
    Guarded("Не удалось сбросить очереди запросов", [&] {
        if (hooks_.ResetConveyor) hooks_.ResetConveyor();
    });
    Guarded("Не удалось очистить списки узлов", [&] {
        if (hooks_.ClearRunLists) hooks_.ClearRunLists(false);
    });
}

}  // namespace zentyl
