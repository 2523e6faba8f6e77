/*
 * Creates a pseudo-terminal pair and reads the client's line settings back through the terminal
 * side, whose termios state is shared by all descriptors open on that device. The constructor ends
 * with both sides open or throws with neither left open. After Close() the two queries answer 0
 * and false.
 */
#include "sim/pty_line.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zentyl::sim {
namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

int SpeedOf(speed_t s) {
    switch (s) {
        case B1200:
            return 1200;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        default:
            return 0;
    }
}

}  // namespace

PtyLine::PtyLine() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) Fail("posix_openpt");
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
        // A constructor that throws gets no destructor call, so the descriptor must be closed
        // here. errno is saved first because close() may overwrite it and Fail() reads it.
        const int e = errno;
        Close();
        errno = e;
        Fail("pseudo-terminal setup");
    }
    path_ = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    slave_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0) {
        const int e = errno;
        Close();
        errno = e;
        Fail("open pseudo-terminal");
    }
    // Raw until the client sets its own settings: no echo of answers back to the device.
    termios tio{};
    if (tcgetattr(slave_, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B38400);
        cfsetospeed(&tio, B38400);
        tcsetattr(slave_, TCSANOW, &tio);
    }
}

PtyLine::~PtyLine() {
    Close();
}

int PtyLine::ClientSpeed() const {
    if (slave_ < 0) return 0;
    termios tio{};
    if (tcgetattr(slave_, &tio) != 0) return 0;
    return SpeedOf(cfgetospeed(&tio));
}

// ClientSpeed() gives 0 for B0 and for unlisted rates alike, so this tests the raw speed code.
bool PtyLine::ClientDroppedDtr() const {
    if (slave_ < 0) return false;
    termios tio{};
    return tcgetattr(slave_, &tio) == 0 && cfgetospeed(&tio) == B0;
}

void PtyLine::Close() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
    // With -1 stored, a second call, such as the destructor's after an explicit Close(), cannot
    // close a reused descriptor number.
    slave_ = master_ = -1;
}

}  // namespace zentyl::sim
