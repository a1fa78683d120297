#include "platform/ttykeys.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/screen.h"
#include "platform/sigcleanup.h"

namespace tv {

namespace {

struct termios savedMode;
volatile sig_atomic_t modeSaved = 0;

void RestoreMode() {
    if (modeSaved) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
        modeSaved = 0;
    }
}

class TtySource : public Keyboard::Source {
public:
    bool Poll(uint16_t& key) override {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 0) != 1 || !(p.revents & POLLIN)) return false;
        unsigned char c;
        if (read(STDIN_FILENO, &c, 1) != 1) return false;
        key = c;
        return true;
    }
};

}  // namespace

bool InstallTtyKeys() {
    if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp()) return false;
    if (!modeSaved) {
        struct termios mode;
        if (tcgetattr(STDIN_FILENO, &mode) != 0) return false;
        savedMode = mode;
        mode.c_lflag &= ~tcflag_t(ICANON | ECHO);
        mode.c_iflag &= ~tcflag_t(ICRNL);  // Enter arrives as CR, as the PC's keyboard gives it
        mode.c_cc[VMIN] = 0;
        mode.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) return false;
        modeSaved = 1;
        static bool hooked = false;
        if (!hooked) {
            hooked = true;
            std::atexit(RestoreMode);
            AtEndingSignal(RestoreMode);  // tcsetattr is async-signal-safe
        }
    }
    keyboard().SetSource(std::make_unique<TtySource>());
    return true;
}

void RestoreTtyKeys() { RestoreMode(); }

}  // namespace tv
