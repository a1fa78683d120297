#include "maint/tvwait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "platform/clock.h"
#include "platform/dosfs.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "tools/mkhome/mkhome.h"

namespace tv::maint {
namespace {

// A fake clock that lets a test act when the program has slept a given time.
class ScriptedClock : public FakeClock {
public:
    using FakeClock::FakeClock;
    std::function<void(int64_t sleptMs)> onSleep;
    void SleepMs(int64_t ms) override {
        FakeClock::SleepMs(ms);
        if (onSleep) onSleep(SleptMs());
    }
};

const char* const kKeyLine = "Press any key to exit with Return Code = 1\n";

class TvWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        keyboard().Clear();
        if (!home.Exists("BBS/BOARDCFG.DAT")) home.WriteFile("BBS/BOARDCFG.DAT", std::string(4561, '\0'));
        if (!home.Exists("BBS/CONFDESC.DAT")) home.WriteFile("BBS/CONFDESC.DAT", std::string(64, '\0'));
    }
    void TearDown() override {
        keyboard().Clear();
        dos::SetFaultHook({});
        if (held != dos::kNoHandle) dos::Close(held);
    }
    int Run(const std::vector<std::string>& args) {
        out.str("");
        TvWait w(out, false);
        return w.Run(args);
    }
    // Another holder of the conference file, as a node that is still up.
    void HoldConfDesc() { ASSERT_EQ(dos::Open(home.Dos("CONFDESC.DAT"), 0x42, held), 0); }
    void ReleaseConfDesc() {
        dos::Close(held);
        held = dos::kNoHandle;
    }
    void KeyAt(int64_t ms) {
        clock.onSleep = [this, ms](int64_t slept) {
            if (slept >= ms && keyboard().Pending() == 0 && !keyed) {
                keyed = true;
                keyboard().Push('x');
            }
        };
    }
    std::string Banner() const { return "tvWAIT - Release 4.0\n"; }

    mkhome::TempHome home;
    ScriptedClock clock;
    ScopedClock scoped{clock};
    std::ostringstream out;
    dos::Handle held = dos::kNoHandle;
    bool keyed = false;
};

TEST_F(TvWaitTest, SecondsEndWithZeroOrWithOneOnAKey) {
    const struct {
        const char* arg;
        int64_t keyMs;  // -1: no key
        int code;
        int64_t minMs, maxMs;
    } cases[] = {
        {"/S:5", -1, 0, 4900, 5100},
        {"/S:5", 2000, 1, 2000, 2100},
        {"/S:0", -1, 0, 0, 100},
        {"/S:90000", -1, 0, 90000000, 90001000},  // longer than the tick timer's day
        {"/S:-3", -1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        keyed = false;
        keyboard().Clear();
        clock.onSleep = nullptr;
        int64_t before = clock.SleptMs();
        if (c.keyMs >= 0) KeyAt(before + c.keyMs);
        EXPECT_EQ(Run({c.arg}), c.code) << c.arg;
        int64_t slept = clock.SleptMs() - before;
        EXPECT_GE(slept, c.minMs) << c.arg;
        EXPECT_LE(slept, c.maxMs) << c.arg;
    }
    EXPECT_EQ(out.str(), Banner() + "Waiting for -3 seconds.\n" + kKeyLine);
}

TEST_F(TvWaitTest, UntilATimeOfDay) {
    clock.Set(LocalMsOf(2024, 3, 1, 11, 59, 30));
    EXPECT_EQ(Run({"/T:12:00"}), 0);
    EXPECT_EQ(out.str(), Banner() + "Waiting until 12:00.\n" + kKeyLine);
    EXPECT_GE(clock.SleptMs(), 30000);
    EXPECT_LE(clock.SleptMs(), 30100);

    KeyAt(clock.SleptMs() + 1000);
    EXPECT_EQ(Run({"/T:08:15"}), 1);
    EXPECT_EQ(out.str(), Banner() + "Waiting until 08:15.\n" + kKeyLine);
}

// The night daylight saving time begins, the local time jumps from 02:00 to 03:00: a wait until
// 02:30 ends at the jump instead of a day later; the night it ends, 01:30 comes at its first time.
TEST_F(TvWaitTest, UntilATimeTheClockJumpsOver) {
    class Jumping : public ScriptedClock {
    public:
        using ScriptedClock::ScriptedClock;
        int64_t LocalMs() override { return ScriptedClock::LocalMs() + shift; }
        int64_t TickMs() override { return ScriptedClock::LocalMs(); }
        int64_t shift = 0;
    } jumping{LocalMsOf(2024, 3, 10, 1, 58, 0)};
    ScopedClock use(jumping);
    jumping.onSleep = [&](int64_t slept) {
        if (slept >= 120000) jumping.shift = 3600000;  // 02:00 becomes 03:00
    };
    EXPECT_EQ(Run({"/T:02:30"}), 0);
    EXPECT_GE(jumping.SleptMs(), 120000);
    EXPECT_LE(jumping.SleptMs(), 121000);

    jumping.Set(LocalMsOf(2024, 11, 3, 1, 58, 0));
    jumping.shift = 0;
    const int64_t before = jumping.SleptMs();
    jumping.onSleep = [&](int64_t slept) {
        if (slept - before >= 120000 && slept - before < 130000) jumping.shift = -3600000;  // 02:00 becomes 01:00
    };
    EXPECT_EQ(Run({"/T:01:30"}), 0);
    EXPECT_GE(jumping.SleptMs() - before, 120000);
    EXPECT_LE(jumping.SleptMs() - before, 121000 + 1800000);  // at 01:30 after the jump back
}

// The program does not run through the wanted minute (stopped by Ctrl+Z, the machine asleep):
// when it runs again the minute has passed, and the wait ends then instead of a day later.
TEST_F(TvWaitTest, UntilATimeThatPassedWhileTheProgramWasStopped) {
    clock.Set(LocalMsOf(2024, 3, 1, 11, 58, 0));
    bool stopped = false;
    clock.onSleep = [&](int64_t slept) {
        if (slept >= 90000 && !stopped) {
            stopped = true;
            clock.Advance(5 * 60000);  // 11:59:30 to 12:04:30 without a look
        }
        if (slept >= 2 * 3600000 && keyboard().Pending() == 0) keyboard().Push('x');  // still waiting: give up
    };
    EXPECT_EQ(Run({"/T:12:00"}), 0);
    EXPECT_GE(clock.SleptMs(), 90000);
    EXPECT_LE(clock.SleptMs(), 90200);

    // A clock set back over the minute comes to it again.
    keyboard().Clear();
    clock.Set(LocalMsOf(2024, 3, 1, 12, 30, 0));
    const int64_t before = clock.SleptMs();
    stopped = false;
    clock.onSleep = [&](int64_t slept) {
        if (slept - before >= 1000 && !stopped) {
            stopped = true;
            clock.Advance(-3600000);  // 12:30:01 to 11:30:01
        }
    };
    EXPECT_EQ(Run({"/T:12:00"}), 0);
    EXPECT_GE(clock.SleptMs() - before, 1000 + 29 * 60000);
    EXPECT_LE(clock.SleptMs() - before, 1000 + 30 * 60000);
}

TEST_F(TvWaitTest, ReleaseWithTheConferenceFileFree) {
    EXPECT_EQ(Run({"/R:0"}), 0);
    EXPECT_EQ(out.str(), Banner() + "Waiting for 0 minutes until all nodes report MAINTENANCE mode.\n" + kKeyLine);
    EXPECT_EQ(clock.SleptMs(), 0);
}

TEST_F(TvWaitTest, ReleaseTimesOutAfterTheFirstProbe) {
    HoldConfDesc();
    EXPECT_EQ(Run({"/R:0"}), 2);
    EXPECT_GE(clock.SleptMs(), 9900);
    EXPECT_LE(clock.SleptMs(), 10100);
}

// A door reads the conference file for the whole of a caller's session: a node whose door has it
// open only for reading still holds the wait, as one that has it open for writing.
TEST_F(TvWaitTest, ReleaseWaitsForEveryKindOfHolder) {
    for (uint8_t mode : {uint8_t(dos::kReadOnly | dos::kDenyNone), uint8_t(dos::kReadWrite | dos::kDenyNone)}) {
        ASSERT_EQ(dos::Open(home.Dos("CONFDESC.DAT"), mode, held), 0);
        EXPECT_EQ(Run({"/R:0"}), 2) << int(mode);
        ReleaseConfDesc();
    }
}

TEST_F(TvWaitTest, ReleaseLimitLongerThanADayIsKept) {
    HoldConfDesc();
    EXPECT_EQ(Run({"/R:1500"}), 2);
    EXPECT_GE(clock.SleptMs(), 1500 * 60 * 1000);
    EXPECT_LE(clock.SleptMs(), 1500 * 60 * 1000 + 30000);  // the limit is looked at after each 10-second probe
}

TEST_F(TvWaitTest, ReleaseNoticedAtTheNextProbe) {
    HoldConfDesc();
    clock.onSleep = [this](int64_t slept) {
        if (slept >= 25000 && held != dos::kNoHandle) ReleaseConfDesc();
    };
    EXPECT_EQ(Run({"/R:1"}), 0);
    EXPECT_EQ(out.str(), Banner() + "Waiting for 1 minute until all nodes report MAINTENANCE mode.\n" + kKeyLine);
    // Probes at 0, 10, 20 and 30 seconds: the fourth finds the file free.
    EXPECT_GE(clock.SleptMs(), 29000);
    EXPECT_LE(clock.SleptMs(), 30500);
}

TEST_F(TvWaitTest, ReleaseForeverOutlastsAnyLimit) {
    HoldConfDesc();
    clock.onSleep = [this](int64_t slept) {
        if (slept >= 3 * 3600 * 1000 && held != dos::kNoHandle) ReleaseConfDesc();
    };
    EXPECT_EQ(Run({"/R:F"}), 0);
    EXPECT_EQ(out.str(), Banner() + "Waiting until all nodes report MAINTENANCE mode.\n" + kKeyLine);
    EXPECT_GE(clock.SleptMs(), 3 * 3600 * 1000);
}

TEST_F(TvWaitTest, KeyEndsTheReleaseWait) {
    HoldConfDesc();
    KeyAt(15000);
    EXPECT_EQ(Run({"/R:5"}), 1);
    EXPECT_LE(clock.SleptMs(), 15100);
}

TEST_F(TvWaitTest, ReleaseOutsideTheHomeIsRefused) {
    std::filesystem::create_directories(home.Linux("BBS/WORK"));
    ASSERT_EQ(dos::ChDir(home.Dos("WORK")), 0);
    EXPECT_EQ(Run({"/R:0"}), 99);
    EXPECT_EQ(out.str(), Banner() + "This must be run from the Torvale HOME directory.\n");
    // The other waits need no home.
    EXPECT_EQ(Run({"/S:1"}), 0);
}

TEST_F(TvWaitTest, NodeWorkDirectoryWorksOnTheHomeTwoLevelsUp) {
    std::filesystem::create_directories(home.Linux("BBS/TVWORK/NODE3"));
    ASSERT_EQ(dos::ChDir(home.Dos("TVWORK\\NODE3")), 0);
    TvWait w(out, false);
    EXPECT_EQ(w.Run({"/R:0"}), 0);
    EXPECT_EQ(w.Home(), "C:\\BBS\\");
    std::string cwd;
    dos::GetCurDir(cwd);
    EXPECT_EQ(cwd, "C:\\BBS");
}

TEST_F(TvWaitTest, UnreadableConfigurationIsNeverReadAsReleased) {
    home.WriteFile("BBS/BOARDCFG.DAT", std::string(4560, '\0'));
    EXPECT_EQ(Run({"/R:0"}), 99);
    EXPECT_EQ(out.str(), Banner() + "Error reading BOARDCFG.DAT\n");

    home.WriteFile("BBS/BOARDCFG.DAT", std::string(4561, '\0'));
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        return op == dos::Op::Open && path.ends_with("BOARDCFG.DAT") ? 5 : 0;
    });
    EXPECT_EQ(Run({"/R:0"}), 99);
    EXPECT_EQ(out.str(), Banner() + "Error opening BOARDCFG.DAT\n");
}

TEST_F(TvWaitTest, UsageAndInvalidValuesEndWith99) {
    const struct {
        std::vector<std::string> args;
        const char* first;  // the line before the usage, if any
    } cases[] = {
        {{}, nullptr},
        {{"WAIT"}, nullptr},
        {{"/X"}, nullptr},
        {{"/?"}, nullptr},
        {{"/S:5", "/X"}, nullptr},
        {{"/S:five"}, "/S option not numeric.\n"},
        {{"/R:Q"}, "/R option not numeric or forever.\n"},
        {{"/T:25:00"}, "/T option invalid.\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args), 99);
        std::string want = Banner() + (c.first ? c.first : "") + "Torvale! Time Delay Utility.\nUsage: tvWAIT [options]\n";
        EXPECT_EQ(out.str().substr(0, want.size()), want) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_NE(out.str().find("  /?     Display this help screen\n"), std::string::npos);
    }
    EXPECT_EQ(clock.SleptMs(), 0);
}

TEST(TvWaitExit, ReportsARunTimeErrorOnceAndPutsTheChainBack) {
    rt::Runtime& r = rt::runtime();
    const rt::ExitProcFn before = r.ExitProc;
    const rt::ExitProcFn next = [] {};
    r.ExitProc = next;
    std::ostringstream out;
    InstallWaitExitHandler(out, false);
    ASSERT_NE(r.ExitProc, next);
    r.ExitCode = 216;
    r.ErrorAddr = 0x0012ABCD;
    r.ErrorAddrSet = true;
    r.ExitProc();
    EXPECT_EQ(out.str(), "\nA critical error has occurred.  Terminating tvWAIT.\nError number 216 at 0012:ABCD.\n");
    EXPECT_FALSE(r.ErrorAddrSet);
    EXPECT_EQ(r.ExitProc, next);

    // A normal end writes nothing.
    out.str("");
    InstallWaitExitHandler(out, false);
    r.ExitProc();
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(r.ExitProc, next);
    r.ExitProc = before;
    r.ExitCode = 0;
}

}  // namespace
}  // namespace tv::maint
