#include "maint/tvwait.h"

#include "common/config.h"
#include "common/ticktimer.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/ttykeys.h"

namespace tv::maint {

namespace {

constexpr const char* kKeyLine = "Press any key to exit with Return Code = 1";
constexpr int32_t kProbeSecs = 10;   // CONFDESC.DAT is tried every 10 seconds
constexpr uint16_t kSpinMs = 100;

// Starts a timer of `seconds`; beyond a day the timer is cut to one day anyway, so the count is
// bounded before it is turned into ticks.
void StartWait(TickTimerRec& t, int64_t seconds) {
    constexpr int64_t kDay = 86400;
    StartTimerSecs(t, int32_t(seconds > kDay ? kDay : seconds < -kDay ? -kDay : seconds));
}

// A wait of any length: the tick timer holds at most a day, so a longer wait runs as a chain of
// half-day timers, each started when the one before has expired.
class LongWait {
public:
    explicit LongWait(int64_t seconds) : left_(seconds) { Next(); }
    bool Expired() {
        while (TimerExpired(timer_)) {
            if (left_ <= 0) return true;
            Next();
        }
        return false;
    }

private:
    static constexpr int64_t kPiece = 43200;
    void Next() {
        int64_t piece = left_ > kPiece ? kPiece : left_ < -kPiece ? -kPiece : left_;
        left_ -= piece;
        StartWait(timer_, piece);
    }
    TickTimerRec timer_;
    int64_t left_;
};

std::string TwoDigits(int v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); }

// The exit procedure's state: the procedure it chains to and where it reports.
struct ExitFrame {
    rt::ExitProcFn saved = nullptr;
    std::ostream* out = nullptr;
    bool terminal = false;
};
ExitFrame& exitFrame() {
    static ExitFrame f;
    return f;
}

void WaitExitProc() {
    ExitFrame& f = exitFrame();
    rt::Runtime& r = rt::runtime();
    r.ExitProc = f.saved;
    RestoreTtyKeys();
    if (!r.ErrorAddrSet || !f.out) return;
    std::ostream& out = *f.out;
    // Last row, white on red (attribute 4Fh), on a terminal; plain lines otherwise.
    if (f.terminal) out << "\x1b[r\x1b[999;1H\x1b[1;37;41m";
    out << "\nA critical error has occurred.  Terminating tvWAIT.\n"
        << "Error number " << r.ExitCode << " at " << rt::FormatErrorAddr(r.ErrorAddr) << ".";
    if (f.terminal) out << "\x1b[0m\x1b[?25h";
    out << "\n" << std::flush;
    r.ErrorAddrSet = false;
    r.ErrorAddr = 0;
}

}  // namespace

void InstallWaitExitHandler(std::ostream& out, bool terminal) {
    ExitFrame& f = exitFrame();
    f.out = &out;
    f.terminal = terminal;
    f.saved = rt::runtime().ExitProc;
    rt::runtime().ExitProc = WaitExitProc;
}

void TvWait::FindHome() {
    // In a node work directory the home lies two levels up; the program stays there.
    home_ = FindBbsHome(HomeRule::NodeWorkDir, true);
}

bool TvWait::KeyWaiting() { return keyboard().KeyPressed(); }

void TvWait::Spin() {
    static const char kSpin[4] = {'|', '/', '-', '\\'};
    DelayMs(kSpinMs);
    if (spinner_) out_ << '\b' << kSpin[spin_++ & 3] << std::flush;
}

int TvWait::Run(const std::vector<std::string>& args) {
    FindHome();
    out_ << "tvWAIT - Release 4.0\n";
    WaitOptions o = ParseWaitOptions(args);
    switch (o.mode) {
    case WaitMode::Seconds: return WaitSeconds(o.count);
    case WaitMode::Until: return WaitUntil(o.hour, o.minute);
    case WaitMode::Release: return WaitRelease(o);
    case WaitMode::Usage: break;
    }
    if (!o.error.empty()) out_ << o.error << "\n";
    WriteWaitUsage(out_);
    out_.flush();
    return kWaitUsage;
}

int TvWait::WaitSeconds(int32_t seconds) {
    out_ << "Waiting for " << seconds << " seconds.\n" << kKeyLine << "\n" << std::flush;
    LongWait t(seconds);
    for (;;) {
        if (KeyWaiting()) return kWaitKey;
        if (t.Expired()) return kWaitDone;
        Spin();
    }
}

int TvWait::WaitUntil(int hour, int minute) {
    out_ << "Waiting until " << TwoDigits(hour) << ":" << TwoDigits(minute) << ".\n" << kKeyLine << "\n"
         << std::flush;
    const int64_t target = hour * 60 + minute;
    int64_t lastLocal = clock().LocalMs();
    for (;;) {
        if (KeyWaiting()) return kWaitKey;
        DosTime now = clock().Time();
        if (now.hour == hour && now.minute == minute) return kWaitDone;
        // The wanted minute came and went between two looks: the local time jumped over it
        // (daylight saving time began, the clock was set on), or the program did not run through
        // it (stopped, the machine asleep). It does not come again that day, so the wait ends as it
        // would have at that minute. A clock set back comes to the minute again.
        const int64_t local = clock().LocalMs();
        const int64_t from = lastLocal / 60000;
        const int64_t next = from + ((target - from % 1440) % 1440 + 1440) % 1440;  // the wanted minute's next time
        if (local > lastLocal && next * 60000 <= local) return kWaitDone;
        lastLocal = local;
        Spin();
    }
}

bool TvWait::LoadConfig() {
    // Read from the home found at start: finding it again from there could climb further up.
    BoardConfigRec& cfg = board().Config;
    dos::Handle h = dos::kNoHandle;
    if (dos::Open(home_ + "BOARDCFG.DAT", dos::kReadWrite | dos::kDenyNone, h) != dos::kOk) {
        out_ << "Error opening BOARDCFG.DAT\n" << std::flush;
        return false;
    }
    uint32_t done = 0;
    uint16_t e = dos::Read(h, &cfg, kBoardConfigSize, done);
    dos::Close(h);
    if (e != dos::kOk || done != kBoardConfigSize) {
        out_ << "Error reading BOARDCFG.DAT\n" << std::flush;
        return false;
    }
    board().loaded = true;
    return true;
}

int TvWait::WaitRelease(const WaitOptions& o) {
    if (!dos::FileExists("BOARDCFG.DAT")) {
        out_ << "This must be run from the Torvale HOME directory.\n" << std::flush;
        return kWaitUsage;
    }
    // A configuration that cannot be read must never look like "databases released" to the batch
    // file, so it ends like a usage error.
    if (!LoadConfig()) return kWaitUsage;

    if (o.forever)
        out_ << "Waiting until all nodes report MAINTENANCE mode.\n";
    else
        out_ << "Waiting for " << o.count << (o.count == 1 ? " minute" : " minutes")
             << " until all nodes report MAINTENANCE mode.\n";
    out_ << kKeyLine << "\n" << std::flush;

    LongWait overall(o.forever ? 60 : int64_t(o.count) * 60);
    TickTimerRec probe;
    do {
        StartWait(probe, kProbeSecs);
        if (KeyWaiting()) return kWaitKey;
        // Deny-all succeeds only while no node and no tool holds the conference file open.
        dos::Handle h = dos::kNoHandle;
        if (dos::Open("CONFDESC.DAT", dos::kReadWrite | dos::kDenyAll, h) == dos::kOk) {
            dos::Close(h);
            return kWaitDone;
        }
        while (!TimerExpired(probe) && !KeyWaiting()) Spin();
        if (KeyWaiting()) return kWaitKey;
        if (o.forever) overall = LongWait(60);
    } while (!overall.Expired());
    return kWaitTimedOut;
}

}  // namespace tv::maint
