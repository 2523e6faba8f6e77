#pragma once
#include <atomic>

namespace zentyl::win32 {

// The stop request as Windows delivers it. While a ConsoleStopHandler lives, Ctrl+C, Ctrl+Break
// and closing the console set the run's stop flag and wake every port or socket wait of this
// layer at once, so a stop does not wait for a timeout to run out. Closing the console gives the
// program a few seconds to save what it has gathered before Windows ends it.
class ConsoleStopHandler {
  public:
    explicit ConsoleStopHandler(std::atomic<bool>& stop);
    ~ConsoleStopHandler();
    ConsoleStopHandler(const ConsoleStopHandler&) = delete;
    ConsoleStopHandler& operator=(const ConsoleStopHandler&) = delete;
};

// What the console handler does on Ctrl+C: set the installed stop flag and wake the waits.
// Without an installed handler it only wakes the wait in progress (or the next one).
void RequestStop();

enum class WaitResult { Ready, TimedOut, Stopped, Failed };

// Waits up to ms for the handle (a Win32 event or waitable object) or a stop request. A stop
// event left over from an earlier run (its flag has been cleared since) is reset, not reported.
WaitResult WaitForHandleOrStop(void* handle, int ms);

}  // namespace zentyl::win32
