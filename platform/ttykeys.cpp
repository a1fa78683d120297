#include "platform/ttykeys.h"

#include <errno.h>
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
struct termios keyMode;  // while the keys are read
volatile sig_atomic_t modeSaved = 0;

bool InForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// In the background (stopped and sent on with bg, or ended by the shell's kill while stopped) the
// shell has the terminal in its own mode, and setting one would only stop the program again.
void RestoreMode() {
    if (modeSaved) {
        if (InForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
        modeSaved = 0;
    }
}

// Going on after a stop, in the foreground: the keys' mode again (the shell had the terminal in
// its own mode meanwhile). In the background the terminal stays the shell's until `fg`.
void OnContinue() {
    if (modeSaved && InForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &keyMode);
}

// Ctrl+Z: the shell gets the terminal in the mode it had before the program started (a shell
// that does not set its own would read nothing in the keys' mode), then the program stops.
void OnStop(int sig) {
    const int saved = errno;
    if (modeSaved && InForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    StopAsByDefault(sig, OnStop);
    OnContinue();  // also where the stop itself was dropped (a group without a shell)
    errno = saved;
}

void HandleStops() {
    struct sigaction old {};
    if (sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) signal(SIGTSTP, OnStop);
    AtContinue(OnContinue);
}

class TtySource : public Keyboard::Source {
public:
    bool Poll(uint16_t& key) override {
        if (gone_) return false;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 0) != 1 || !(p.revents & POLLIN)) return false;
        unsigned char c;
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        // Ready yet nothing to read: the terminal went away (its window closed, the hang-up
        // ignored), and no key will come from it again.
        if (n == 0) gone_ = true;
        if (n != 1) return false;
        key = c;
        return true;
    }
    bool Gone() const override { return gone_; }

private:
    bool gone_ = false;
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
        keyMode = mode;
        modeSaved = 1;
        static bool hooked = false;
        if (!hooked) {
            hooked = true;
            std::atexit(RestoreMode);
            AtEndingSignal(RestoreMode);  // tcsetattr is async-signal-safe
            HandleStops();
        }
    }
    keyboard().SetSource(std::make_unique<TtySource>());
    return true;
}

void RestoreTtyKeys() { RestoreMode(); }

}  // namespace tv
