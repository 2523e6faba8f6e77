#include "platform_win32/win32_serial_port.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

#include "platform_win32/win32_stop.h"
#include "platform_win32/win32_text.h"

namespace zentyl {
namespace {

// Write timeout of the line: 100 ms per byte plus one second.
constexpr DWORD kWriteMsPerByte = 100;
constexpr DWORD kWriteMsConstant = 1000;
// The driver's own buffers: more than the largest answer the exchange reads in one go.
constexpr DWORD kQueueSize = 4096;
// A wait also looks at the driver's byte count this often: Wine signals a character on a
// pseudo-terminal late (tens of milliseconds), which would stretch every exchange. On Windows
// the event ends the wait first and the looks cost next to nothing.
constexpr int kLookMs = 1;

std::wstring DevicePath(const std::string& name) {
    if (name.rfind("\\\\", 0) == 0) return win32::Widen(name);
    // COM10 and above are reachable only through the device namespace; it serves COM1 too.
    return L"\\\\.\\" + win32::Widen(name);
}

HANDLE H(void* h) {
    return static_cast<HANDLE>(h);
}

// Runs one overlapped operation to its end: ok is its result, transferred its byte count.
// A pending operation is waited for up to ms and cancelled after that.
bool Finish(HANDLE port, OVERLAPPED& ov, BOOL started, DWORD ms, DWORD& transferred, DWORD& error) {
    error = 0;
    if (started) return true;  // completed at once; `transferred` holds the count
    error = ::GetLastError();
    if (error != ERROR_IO_PENDING) return false;
    if (::WaitForSingleObject(ov.hEvent, ms) != WAIT_OBJECT_0) ::CancelIoEx(port, &ov);
    if (::GetOverlappedResult(port, &ov, &transferred, TRUE)) {
        error = 0;
        return true;
    }
    error = ::GetLastError();
    // A cancelled transfer is a timeout, not a failure of the device.
    return error == ERROR_OPERATION_ABORTED;
}

}  // namespace

struct Win32SerialPort::PendingWait {
    OVERLAPPED ov{};
    DWORD mask = 0;
};

Win32SerialPort::Win32SerialPort()
    : handle_(INVALID_HANDLE_VALUE),
      read_event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      write_event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      wait_event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      wait_(std::make_unique<PendingWait>()) {}

Win32SerialPort::~Win32SerialPort() {
    Close();
    for (void* e : {read_event_, write_event_, wait_event_})
        if (e) ::CloseHandle(H(e));
}

bool Win32SerialPort::Configure(int baud) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(H(handle_), &dcb)) return false;
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(H(handle_), &dcb)) return false;
    // Reads return at once with what the driver holds; writes get the line's timeout.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutMultiplier = kWriteMsPerByte;
    timeouts.WriteTotalTimeoutConstant = kWriteMsConstant;
    if (!::SetCommTimeouts(H(handle_), &timeouts)) return false;
    return ::SetCommMask(H(handle_), EV_RXCHAR) != FALSE;
}

bool Win32SerialPort::Open(const std::string& name, int baud) {
    Close();
    name_ = name;
    baud_ = baud;
    const HANDLE h = ::CreateFileW(DevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error_ = win32::ErrorMessage(::GetLastError());
        return false;
    }
    handle_ = h;
    ::SetupComm(h, kQueueSize, kQueueSize);
    if (!Configure(baud)) {
        error_ = win32::ErrorMessage(::GetLastError());
        ::CloseHandle(h);
        handle_ = INVALID_HANDLE_VALUE;
        return false;
    }
    error_.clear();
    ::PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    // A device without modem lines (a virtual port) is no reason to fail.
    SetRts(true);
    SetDtr(true);
    return true;
}

void Win32SerialPort::Close() {
    loss_unreported_ = false;
    if (handle_ == INVALID_HANDLE_VALUE) return;
    if (wait_pending_) {
        // The wait's record must not be released while the system may still write to it.
        ::CancelIoEx(H(handle_), &wait_->ov);
        DWORD ignored = 0;
        ::GetOverlappedResult(H(handle_), &wait_->ov, &ignored, TRUE);
        wait_pending_ = false;
    }
    ::CloseHandle(H(handle_));
    handle_ = INVALID_HANDLE_VALUE;
}

bool Win32SerialPort::IsOpen() const {
    return handle_ != INVALID_HANDLE_VALUE;
}

int Win32SerialPort::Lost(unsigned long code) {
    error_ = win32::ErrorMessage(code);
    Close();
    return -1;
}

void Win32SerialPort::LostWhileWaiting(unsigned long code) {
    Lost(code);
    loss_unreported_ = true;
}

int Win32SerialPort::ReportLoss() {
    if (!loss_unreported_) return 0;
    loss_unreported_ = false;
    return -1;
}

bool Win32SerialPort::SetDtr(bool on) {
    return IsOpen() && ::EscapeCommFunction(H(handle_), on ? SETDTR : CLRDTR) != FALSE;
}

bool Win32SerialPort::SetRts(bool on) {
    return IsOpen() && ::EscapeCommFunction(H(handle_), on ? SETRTS : CLRRTS) != FALSE;
}

void Win32SerialPort::PurgeInput() {
    if (IsOpen()) ::PurgeComm(H(handle_), PURGE_RXABORT | PURGE_RXCLEAR);
}

void Win32SerialPort::PurgeOutput() {
    if (IsOpen()) ::PurgeComm(H(handle_), PURGE_TXABORT | PURGE_TXCLEAR);
}

long Win32SerialPort::Queued() {
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(H(handle_), &errors, &status)) return -1;
    return static_cast<long>(status.cbInQue);
}

int Win32SerialPort::Write(const std::uint8_t* bytes, int count) {
    if (!IsOpen()) return ReportLoss();
    if (count <= 0) return 0;
    OVERLAPPED ov{};
    ov.hEvent = H(write_event_);
    ::ResetEvent(ov.hEvent);
    DWORD written = 0;
    DWORD error = 0;
    const BOOL started = ::WriteFile(H(handle_), bytes, static_cast<DWORD>(count), &written, &ov);
    // The driver ends the write by the line's timeout; the wait here is only a backstop.
    const DWORD limit = kWriteMsConstant + kWriteMsPerByte * static_cast<DWORD>(count) + 1000;
    if (!Finish(H(handle_), ov, started, limit, written, error)) return Lost(error);
    return static_cast<int>(written);
}

int Win32SerialPort::Read(std::uint8_t* destination, int max) {
    if (!IsOpen()) return ReportLoss();
    if (max <= 0) return 0;
    // Only what the driver holds is asked for: not every driver (Wine's, for one) honours the
    // "return at once" timeouts, and a read of nothing could wait.
    const long queued = Queued();
    if (queued < 0) return Lost(::GetLastError());
    if (queued == 0) return 0;
    if (queued < max) max = static_cast<int>(queued);
    OVERLAPPED ov{};
    ov.hEvent = H(read_event_);
    ::ResetEvent(ov.hEvent);
    DWORD got = 0;
    DWORD error = 0;
    // The bytes are there, so the transfer completes without waiting; a vanished device fails it.
    const BOOL started = ::ReadFile(H(handle_), destination, static_cast<DWORD>(max), &got, &ov);
    if (!Finish(H(handle_), ov, started, 1000, got, error)) return Lost(error);
    return static_cast<int>(got);
}

bool Win32SerialPort::WaitForReadable(int ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    while (IsOpen()) {
        const long queued = Queued();
        if (queued != 0) {
            if (queued < 0) LostWhileWaiting(::GetLastError());
            return true;  // data there, or a failure the next Read reports
        }
        if (!wait_pending_) {
            if (!StartWait()) return true;  // the wait ended at once, or the device failed
            // A character that came between the look at the queue and the start of the wait
            // raises no event: look once more.
            if (Queued() != 0) return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const int slice = static_cast<int>(std::clamp<long long>(left.count(), 0, kLookMs));
        const auto result = win32::WaitForHandleOrStop(wait_event_, slice);
        if (result == win32::WaitResult::TimedOut) {
            if (Clock::now() >= deadline) return false;
            continue;  // the byte count is looked at again
        }
        if (result != win32::WaitResult::Ready) return false;
        if (!EndWait()) return true;
        // Some drivers (Wine's on a pseudo-terminal) also end the wait without a character; wait
        // again for what is left of the time, pausing a little so that this cannot spin.
        if (Queued() == 0) {
            if (Clock::now() >= deadline) return false;
            ::Sleep(1);
        }
    }
    return false;
}

bool Win32SerialPort::StartWait() {
    OVERLAPPED* ov = &wait_->ov;
    *ov = OVERLAPPED{};
    ov->hEvent = H(wait_event_);
    ::ResetEvent(ov->hEvent);
    if (::WaitCommEvent(H(handle_), &wait_->mask, ov)) return false;
    const DWORD error = ::GetLastError();
    if (error != ERROR_IO_PENDING) {
        LostWhileWaiting(error);
        return false;
    }
    wait_pending_ = true;
    return true;
}

bool Win32SerialPort::EndWait() {
    DWORD ignored = 0;
    wait_pending_ = false;
    if (::GetOverlappedResult(H(handle_), &wait_->ov, &ignored, FALSE)) return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_OPERATION_ABORTED) return true;
    LostWhileWaiting(error);
    return false;
}

}  // namespace zentyl
