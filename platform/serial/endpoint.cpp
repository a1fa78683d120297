#include "platform/serial/endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/clock.h"
#include "platform/sigcleanup.h"

namespace tv::serial {

// --- Endpoint ----------------------------------------------------------------------------------

Endpoint::Endpoint(std::string name, size_t bufferSize)
    : name_(std::move(name)), in_(bufferSize), out_(bufferSize) {}

void Endpoint::UpdateCts() {
    size_t headroom = out_.Capacity() > 4 * kCtsHeadroom ? kCtsHeadroom : 1;
    if (out_.Room() < headroom)
        room_ = false;
    else if (out_.Size() <= out_.Capacity() / 2)
        room_ = true;
    cts_ = room_ && !held_;
}

namespace {
int64_t MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
}  // namespace

bool Endpoint::Send(uint8_t b) {
    if (state_ != State::Connected) return true;  // nobody listens: the byte is gone
    if (out_.Full()) Pump();
    if (state_ != State::Connected) return true;
    bool ok = out_.Push(b);
    if (ok) {
        fullSinceMs_ = -1;
    } else if (fullSinceMs_ < 0) {
        fullSinceMs_ = MonotonicMs();
    } else if (MonotonicMs() - fullSinceMs_ > kStallMs) {
        ok = true;  // the caller stopped reading long ago: the byte is lost
    }
    UpdateCts();
    return ok;
}

void Endpoint::SetDtr(bool on) {
    bool drop = dtr_ && !on;
    dtr_ = on;
    if (drop && state_ != State::Lost) HangUp();
}

// --- Saved descriptor state, given back at exit and when a signal ends the program ------------

namespace {

struct SavedFd {
    int fd = -1;
    int flags = 0;
    bool hasMode = false;
    termios mode{};
    termios raw{};       // the line's own mode
    unsigned order = 0;  // when it was saved
};

// One fixed table serves a normal exit and a signal that ends the program. Changes are made under
// the lock; the signal step takes no lock and reads only the slots in use: a slot's entry is
// complete before its descriptor is published, and the descriptor is withdrawn before the slot is
// reused. Each of the eight ports gives back at most two descriptors, so the table never fills.
// tcsetattr and fcntl are async-signal-safe.
constexpr int kSlots = 16;
std::mutex g_savedMu;
SavedFd g_saved[kSlots];
volatile sig_atomic_t g_savedFd[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
unsigned g_saves = 0;

// The program's own terminal in the background is the shell's, in the shell's mode: setting one
// would only stop the program again.
void RestoreFd(const SavedFd& s) {
    const pid_t foreground = tcgetpgrp(s.fd);
    if (s.hasMode && (foreground < 0 || foreground == getpgrp())) tcsetattr(s.fd, TCSANOW, &s.mode);
    fcntl(s.fd, F_SETFL, s.flags);
}

// Withdraws the slot from the signal step, then gives its descriptor back.
void RestoreSlot(int i) {
    g_savedFd[i] = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    RestoreFd(g_saved[i]);
}

// Gives back every descriptor in the table, the last saved first: standard input and output are
// often one open terminal, and the second was saved with the flags set for the first, so the
// first one's flags must come last. Writes nothing of the table.
void RestoreSaved() {
    for (unsigned before = ~0u;;) {
        int next = -1;
        for (int i = 0; i < kSlots; ++i)
            if (g_savedFd[i] >= 0 && g_saved[i].order < before && (next < 0 || g_saved[i].order > g_saved[next].order))
                next = i;
        if (next < 0) return;
        RestoreFd(g_saved[next]);
        before = g_saved[next].order;
    }
}

// Going on after a stop, a terminal line in the foreground gets back its raw mode and its
// non-blocking reads: the shell had the terminal in its own mode meanwhile, and may have made it
// blocking again.
void ResumeSaved() {
    for (int i = 0; i < kSlots; ++i) {
        const int fd = g_savedFd[i];
        if (fd < 0 || tcgetpgrp(fd) != getpgrp()) continue;
        if (g_saved[i].hasMode) tcsetattr(fd, TCSANOW, &g_saved[i].raw);
        fcntl(fd, F_SETFL, g_saved[i].flags | O_NONBLOCK);
    }
}

void RestoreAll() {
    std::lock_guard<std::mutex> g(g_savedMu);
    RestoreSaved();
    for (int i = 0; i < kSlots; ++i) g_savedFd[i] = -1;
}

// Remembers the descriptor's flags (and terminal mode) so that exit, or a signal that ends the
// program, gives them back; a program's standard descriptors are shared with the shell that
// started it.
void SaveFd(int fd, bool raw) {
    std::lock_guard<std::mutex> g(g_savedMu);
    int slot = -1;
    for (int i = 0; i < kSlots; ++i) {
        if (g_savedFd[i] == fd) return;
        if (slot < 0 && g_savedFd[i] < 0) slot = i;
    }
    if (slot < 0) return;  // nowhere to keep it: its mode is left as it is
    SavedFd& s = g_saved[slot];
    s.fd = fd;
    s.flags = fcntl(fd, F_GETFL);
    s.hasMode = raw && isatty(fd) && tcgetattr(fd, &s.mode) == 0;
    s.order = g_saves++;
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        std::atexit(RestoreAll);
        AtEndingSignal(RestoreSaved);
        AtContinue(ResumeSaved);
    }
    if (s.hasMode) {
        s.raw = s.mode;
        cfmakeraw(&s.raw);
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_savedFd[slot] = fd;
    if (s.hasMode) tcsetattr(fd, TCSANOW, &s.raw);
}

void ForgetFd(int fd) {
    std::lock_guard<std::mutex> g(g_savedMu);
    for (int i = 0; i < kSlots; ++i)
        if (g_savedFd[i] == fd) {
            RestoreSlot(i);
            return;
        }
}

bool IsSocket(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// A caller's terminal on standard input (ssh, a terminal server) that hangs up sends SIGHUP. For a
// door that is the carrier going, as on any line, not the end of the program: the door must still
// log the caller off and give back what it holds. The signal only marks the hang-up; the line's
// next pump drops the carrier. An ignored SIGHUP stays ignored (the terminal's end of input ends
// the carrier then); the previous action comes back when the line is closed.
volatile sig_atomic_t g_hangUpSignal = 0;
struct sigaction g_savedHangUp {};
bool g_hangUpTaken = false;

void OnHangUpSignal(int) { g_hangUpSignal = 1; }

bool TakeHangUpSignal() {
    struct sigaction now {};
    if (g_hangUpTaken || sigaction(SIGHUP, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) return false;
    struct sigaction mark {};
    mark.sa_handler = OnHangUpSignal;
    mark.sa_flags = SA_RESTART;
    sigemptyset(&mark.sa_mask);
    g_hangUpSignal = 0;
    if (sigaction(SIGHUP, &mark, &g_savedHangUp) != 0) return false;
    g_hangUpTaken = true;
    return true;
}

void GiveBackHangUpSignal() {
    if (!g_hangUpTaken) return;
    g_hangUpTaken = false;
    sigaction(SIGHUP, &g_savedHangUp, nullptr);
}

// A terminal device that was hung up (or went away) reads as empty and polls as hung up.
bool HungUp(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

void SetNonBlocking(int fd) {
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

speed_t SpeedOf(uint32_t baud) {
    const struct {
        uint32_t baud;
        speed_t speed;
    } table[] = {{50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},
                 {200, B200},     {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
                 {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
                 {57600, B57600}, {115200, B115200}};
    speed_t best = B9600;
    for (auto e : table)
        if (e.baud <= baud) best = e.speed;
    return best;
}

}  // namespace

// --- FdEndpoint --------------------------------------------------------------------------------

FdEndpoint::FdEndpoint(std::string name, Kind kind, int inFd, int outFd, bool crtscts)
    : Endpoint(std::move(name)), kind_(kind), inFd_(inFd), outFd_(outFd), crtscts_(crtscts) {
    inSocket_ = IsSocket(inFd_);
    outSocket_ = IsSocket(outFd_);
    telnet_ = inSocket_ && outSocket_;
    if (kind_ == Kind::Stdio || kind_ == Kind::Fd) {
        // Writing to a pipe whose reader is gone must end the carrier, not the program.
        if (!outSocket_) signal(SIGPIPE, SIG_IGN);
        if (!inSocket_) {
            SaveFd(inFd_, kind_ == Kind::Stdio);
            SetNonBlocking(inFd_);
        }
        if (outFd_ != inFd_ && !outSocket_) {
            SaveFd(outFd_, false);
            SetNonBlocking(outFd_);
        }
        if (!inSocket_ && isatty(inFd_)) hangUpSignal_ = TakeHangUpSignal();
    }
    if (kind_ == Kind::Pty) state_ = State::Waiting;
    if (kind_ == Kind::Tty) PollModemLines();
}

FdEndpoint::~FdEndpoint() {
    if (state_ == State::Connected) {
        // What is still buffered goes out before the line is let go, within a moment.
        for (int i = 0; i < 20 && !SendBufferEmpty() && state_ == State::Connected; ++i) WaitWritable(50);
        LetCallerRead();
    }
    Close();
}

// Closing this side of a pseudo-terminal throws away what the caller's side holds unread, so the
// door's last words would be lost to a caller who reads them a moment later (on a modem line they
// are on their way already). The caller gets that moment: a second at most, until its side holds
// nothing. What was written reaches that side a little after the write, by way of the kernel's
// worker, which a busy machine can hold back for longer than any fixed wait; asking with poll
// rather than counting the unread bytes has the kernel hand over what is on its way first.
void FdEndpoint::LetCallerRead() {
    if (kind_ != Kind::Pty || state_ != State::Connected || peerName_.empty()) return;
    int peer = open(peerName_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (peer < 0) return;
    for (int i = 0, empty = 0; i < 200 && empty < 2; ++i) {
        pollfd p{peer, POLLIN, 0};
        int ready = poll(&p, 1, 0);
        if (ready < 0) break;
        empty = ready == 1 && (p.revents & POLLIN) ? 0 : empty + 1;
        if (empty < 2) poll(nullptr, 0, 5);
    }
    close(peer);
}

void FdEndpoint::Close() {
    if (kind_ == Kind::Stdio || kind_ == Kind::Fd) {
        if (hangUpSignal_) GiveBackHangUpSignal();
        hangUpSignal_ = false;
        // given back in the reverse order of their saving
        if (outFd_ >= 0 && outFd_ != inFd_ && !outSocket_) ForgetFd(outFd_);
        if (inFd_ >= 0 && !inSocket_) ForgetFd(inFd_);
        inFd_ = outFd_ = -1;  // not ours to close
        return;
    }
    if (inFd_ >= 0) close(inFd_);
    if (openWatch_ >= 0) close(openWatch_);
    inFd_ = outFd_ = openWatch_ = -1;
}

std::unique_ptr<FdEndpoint> FdEndpoint::NewPty(std::string name, std::string& error) {
    int m = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) {
        error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
        if (m >= 0) close(m);
        return nullptr;
    }
    char peer[128];
    if (ptsname_r(m, peer, sizeof peer) != 0) {
        error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        close(m);
        return nullptr;
    }
    // The line carries bytes as they are: no echo, no line editing, no newline translation.
    termios t;
    if (tcgetattr(m, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(m, TCSANOW, &t);
    }
    fcntl(m, F_SETFD, FD_CLOEXEC);
    auto ep = std::make_unique<FdEndpoint>(std::move(name), Kind::Pty, m, m);
    ep->peerName_ = peer;
    // Nothing on the master tells that the other side was opened; the device node does.
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch >= 0 && inotify_add_watch(watch, peer, IN_OPEN) >= 0) {
        ep->openWatch_ = watch;
    } else {
        if (watch >= 0) close(watch);
        ep->state_ = State::Connected;  // cannot tell: taken as there
    }
    return ep;
}

bool FdEndpoint::AwaitCaller() {
    // An ending signal the program defers (the sysop's Ctrl+C or kill before any caller came) ends
    // the wait, so that the program can give back what it took and end by it.
    while (kind_ == Kind::Pty && state_ == State::Waiting && openWatch_ >= 0 && !EndingSignal()) {
        pollfd p{openWatch_, POLLIN, 0};
        poll(&p, 1, 250);
        Pump();
    }
    return state_ == State::Connected;
}

bool FdEndpoint::PollModemLines() {
    int bits = 0;
    if (ioctl(inFd_, TIOCMGET, &bits) != 0) return false;  // no modem lines: carrier stays on
    bool dcd = bits & TIOCM_CAR, ri = bits & TIOCM_RNG;
    bool changed = dcd != carrierLine_ || ri != ring_;
    carrierLine_ = dcd;
    ring_ = ri;
    return changed;
}

bool FdEndpoint::ReadIn() {
    bool moved = false;
    while (in_.Room() > 0 && state_ == State::Connected) {
        uint8_t buf[kBufferSize];
        size_t want = in_.Room() < sizeof buf ? in_.Room() : sizeof buf;
        ssize_t r = inSocket_ ? recv(inFd_, buf, want, MSG_DONTWAIT) : read(inFd_, buf, want);
        if (r > 0) {
            size_t n = size_t(r);
            if (telnet_) {
                n = filter_.FilterInput(buf, size_t(r));
                encoded_ += filter_.TakeAnswers();  // as they are, not encoded again
            }
            in_.Push(buf, n);
            moved = true;
            if (size_t(r) < want) break;
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (kind_ == Kind::Tty && r == 0 && !HungUp(inFd_)) break;  // a device without data
        LineGone();  // end of input, or the other side of a pseudo-terminal closed
        moved = true;
    }
    return moved;
}

bool FdEndpoint::WriteOut() {
    bool moved = false;
    while (state_ == State::Connected && (!out_.Empty() || !encoded_.empty())) {
        size_t n;
        const uint8_t* p;
        if (telnet_) {
            if (encoded_.empty()) {
                // FFh goes out doubled; the encoded bytes wait here until the socket took them.
                uint8_t chunk[512];
                size_t got = out_.Pop(chunk, sizeof chunk);
                for (size_t i = 0; i < got; ++i) TelnetFilter::EncodeOutput(chunk[i], encoded_);
            }
            p = reinterpret_cast<const uint8_t*>(encoded_.data());
            n = encoded_.size();
        } else {
            p = out_.FrontRun(n);
        }
        ssize_t r = outSocket_ ? send(outFd_, p, n, MSG_DONTWAIT | MSG_NOSIGNAL) : write(outFd_, p, n);
        if (r > 0) {
            if (telnet_)
                encoded_.erase(0, size_t(r));
            else
                out_.Drop(size_t(r));
            moved = true;
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        LineGone();
        moved = true;
    }
    UpdateCts();
    return moved;
}

bool FdEndpoint::Pump() {
    bool moved = false;
    if (state_ == State::Waiting && kind_ == Kind::Pty && openWatch_ >= 0) {
        alignas(inotify_event) char events[1024];
        if (read(openWatch_, events, sizeof events) > 0) {
            close(openWatch_);
            openWatch_ = -1;
            state_ = State::Connected;
            moved = true;
        }
    }
    if (kind_ == Kind::Tty && state_ != State::Lost) moved |= PollModemLines();
    // An ending signal that the program defers drops the line as well: a door logs its caller off.
    if (((hangUpSignal_ && g_hangUpSignal) || EndingSignal()) && state_ == State::Connected) {
        HangUp();
        return true;
    }
    if (state_ == State::Connected) {
        moved |= ReadIn();
        moved |= WriteOut();
    }
    return moved;
}

void FdEndpoint::PollFds(std::vector<pollfd>& fds) const {
    if (state_ == State::Waiting && openWatch_ >= 0) fds.push_back({openWatch_, POLLIN, 0});
    if (state_ != State::Connected) return;
    short inEv = in_.Room() > 0 ? POLLIN : 0;
    short outEv = SendBufferEmpty() ? 0 : POLLOUT;
    if (inFd_ == outFd_) {
        if (inEv | outEv) fds.push_back({inFd_, short(inEv | outEv), 0});
        return;
    }
    if (inEv) fds.push_back({inFd_, inEv, 0});
    if (outEv) fds.push_back({outFd_, outEv, 0});
}

void FdEndpoint::WaitWritable(int ms) {
    if (state_ != State::Connected) return;
    if (!SendBufferEmpty()) {
        pollfd p{outFd_, POLLOUT, 0};
        poll(&p, 1, ms);
    }
    Pump();
}

void FdEndpoint::HangUp() {
    switch (kind_) {
    case Kind::Tty: {
        int bits = TIOCM_DTR;
        ioctl(inFd_, TIOCMBIC, &bits);  // the modem hangs up; carrier follows its DCD
        return;
    }
    case Kind::Pty:
        state_ = State::Lost;
        Close();
        return;
    case Kind::Stdio:
    case Kind::Fd:
        if (inSocket_) shutdown(inFd_, SHUT_RDWR);
        if (outSocket_ && outFd_ != inFd_) shutdown(outFd_, SHUT_RDWR);
        state_ = State::Lost;
        return;
    }
}

// A device whose reads or writes fail (a serial adapter pulled out, a hung-up terminal) is gone
// with its carrier: its modem lines can no longer be read to tell so.
void FdEndpoint::LineGone() {
    HangUp();
    if (kind_ == Kind::Tty) state_ = State::Lost;
}

void FdEndpoint::SetDtr(bool on) {
    if (kind_ == Kind::Pty && dtr_ && !on) LetCallerRead();  // the door hangs up after its last words
    if (kind_ == Kind::Tty && on && !dtr_) {
        int bits = TIOCM_DTR;
        ioctl(inFd_, TIOCMBIS, &bits);
    }
    Endpoint::SetDtr(on);
}

void FdEndpoint::SetRts(bool on) {
    if (kind_ != Kind::Tty || crtscts_) return;
    int bits = TIOCM_RTS;
    ioctl(inFd_, on ? TIOCMBIS : TIOCMBIC, &bits);
}

void FdEndpoint::SetLine(uint32_t baud, uint8_t lcr) {
    if (kind_ != Kind::Tty || (baud == baud_ && lcr == lcr_)) return;
    baud_ = baud;
    lcr_ = lcr;
    termios t;
    if (tcgetattr(inFd_, &t) != 0) return;
    cfsetspeed(&t, SpeedOf(baud));
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CMSPAR);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= sizes[lcr & 3];
    if (lcr & 0x04) t.c_cflag |= CSTOPB;
    if (lcr & 0x08) {
        t.c_cflag |= PARENB;
        if (!(lcr & 0x10)) t.c_cflag |= PARODD;  // odd, or mark with stick parity
        if (lcr & 0x20) t.c_cflag |= CMSPAR;
    }
    tcsetattr(inFd_, TCSANOW, &t);
}

void FdEndpoint::SendBreak() {
    if (kind_ == Kind::Tty)
        tcsendbreak(inFd_, 0);
}

// --- MemoryLine --------------------------------------------------------------------------------

bool MemoryLine::Type(std::string_view bytes) {
    if (in_.Room() < bytes.size()) return false;
    in_.Push(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

std::string MemoryLine::Take() {
    std::string s(out_.Size(), '\0');
    out_.Pop(reinterpret_cast<uint8_t*>(s.data()), s.size());
    UpdateCts();
    return s;
}

bool MemoryLine::Pump() { return false; }

// --- TVCOM<n> ----------------------------------------------------------------------------------

std::unique_ptr<Endpoint> OpenEndpoint(std::string_view spec, int comNumber, std::string& error) {
    std::string name = "COM" + std::to_string(comNumber);
    if (spec == "stdio") return std::make_unique<FdEndpoint>(name, FdEndpoint::Kind::Stdio, 0, 1);
    if (spec == "pty") return FdEndpoint::NewPty(name, error);
    if (spec.substr(0, 3) == "fd:") {
        std::string num(spec.substr(3));
        char* end = nullptr;
        long fd = std::strtol(num.c_str(), &end, 10);
        if (num.empty() || *end || fd < 0 || fd > 1 << 20) {
            error = "fd: needs a descriptor number";
            return nullptr;
        }
        if (fcntl(int(fd), F_GETFD) < 0) {
            error = "descriptor " + num + " is not open";
            return nullptr;
        }
        return std::make_unique<FdEndpoint>(name, FdEndpoint::Kind::Fd, int(fd), int(fd));
    }
    if (spec.substr(0, 4) == "tty:") {
        std::string path(spec.substr(4));
        bool crtscts = false;
        if (size_t comma = path.find(','); comma != std::string::npos) {
            if (path.substr(comma + 1) != "crtscts") {
                error = "the only option of tty: is crtscts";
                return nullptr;
            }
            crtscts = true;
            path.resize(comma);
        }
        if (path.empty()) {
            error = "tty: needs a device path";
            return nullptr;
        }
        int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot open " + path + ": " + std::strerror(errno);
            return nullptr;
        }
        termios t;
        if (tcgetattr(fd, &t) != 0) {
            error = path + " is not a terminal device";
            close(fd);
            return nullptr;
        }
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;  // carrier is watched through the modem lines
        if (crtscts)
            t.c_cflag |= CRTSCTS;
        else
            t.c_cflag &= ~tcflag_t(CRTSCTS);
        tcsetattr(fd, TCSANOW, &t);
        return std::make_unique<FdEndpoint>(name, FdEndpoint::Kind::Tty, fd, fd, crtscts);
    }
    error = "unknown line \"" + std::string(spec) + "\" (stdio, fd:<n>, tty:<path>[,crtscts] or pty)";
    return nullptr;
}

}  // namespace tv::serial
