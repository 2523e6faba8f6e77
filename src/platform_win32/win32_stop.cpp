#include "platform_win32/win32_stop.h"

#include <windows.h>

#include <chrono>

namespace zentyl::win32 {
namespace {

// Process-wide by nature: there is one console and one control handler list.
std::atomic<std::atomic<bool>*> g_flag{nullptr};

HANDLE StopEvent() {
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

// Set when the handler is removed, so that a console close waits only as long as the run needs.
HANDLE FinishedEvent() {
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

constexpr DWORD kCloseGraceMs = 4500;  // Windows ends the process about 5 s after a close

BOOL WINAPI OnConsoleEvent(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            RequestStop();
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            RequestStop();
            ::WaitForSingleObject(FinishedEvent(), kCloseGraceMs);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

ConsoleStopHandler::ConsoleStopHandler(std::atomic<bool>& stop) {
    g_flag.store(&stop);
    ::ResetEvent(FinishedEvent());
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

ConsoleStopHandler::~ConsoleStopHandler() {
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    g_flag.store(nullptr);
    // A request belonged to the run this handler served; left set, it would cut short the next
    // wait of whatever runs after it.
    ::ResetEvent(StopEvent());
    ::SetEvent(FinishedEvent());
}

void RequestStop() {
    if (std::atomic<bool>* flag = g_flag.load()) flag->store(true);
    ::SetEvent(StopEvent());
}

WaitResult WaitForHandleOrStop(void* handle, int ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    const HANDLE handles[2] = {static_cast<HANDLE>(handle), StopEvent()};
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const DWORD wait_ms = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
        const DWORD r = ::WaitForMultipleObjects(2, handles, FALSE, wait_ms);
        if (r == WAIT_OBJECT_0) return WaitResult::Ready;
        if (r == WAIT_TIMEOUT) return WaitResult::TimedOut;
        if (r != WAIT_OBJECT_0 + 1) return WaitResult::Failed;
        std::atomic<bool>* flag = g_flag.load();
        if (flag != nullptr && flag->load()) return WaitResult::Stopped;
        // Without a handler a request wakes the wait in progress once; with one, a request whose
        // flag has been cleared since (a new run began) is spent.
        ::ResetEvent(StopEvent());
        if (flag == nullptr) return WaitResult::Stopped;
    }
}

}  // namespace zentyl::win32
