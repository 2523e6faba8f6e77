/*
 * Opens the master first, then unlocks the slave and sets raw mode, so bytes pass without echo or
 * newline translation.
 */
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace zentyl::testing {

PtyPair::PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) return;
    const char* name = ptsname(master_);
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || name == nullptr) {
        CloseMaster();
        return;
    }
    slave_path_ = name;
    termios raw{};
    if (tcgetattr(master_, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(master_, TCSANOW, &raw);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    CloseMaster();
}

void PtyPair::CloseMaster() {
    if (master_ >= 0) ::close(master_);
    // Makes a second call, such as the destructor's after a test closed the master, do nothing.
    master_ = -1;
}

}  // namespace zentyl::testing
