/*
 * Sets a fake clock to chosen ticks and days, then compares the timer functions with figures
 * worked out by hand. Timers read the clock again at each query, so moving it between calls is all
 * that makes time pass.
 */
#include "common/ticktimer.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace tv {
namespace {

// A fake clock standing at BIOS tick `tick` of 1 March 2024 (plus `days`).
struct TickClock {
    FakeClock clock;
    // Declared after the clock it refers to, so it is built later and destroyed first.
    ScopedClock scope{clock};
    static int64_t MsOf(int days, int64_t tick) {
        // Rounds up to the first whole millisecond inside the tick: tick 1 begins at 54.9 ms, so
        // it gives 55, as 54 would still be tick 0.
        return LocalMsOf(2024, 3, 1) + days * kMsPerDay + (tick * kMsPerDay + kTicksADay - 1) / kTicksADay;
    }
    void At(int64_t tick, int days = 0) { clock.Set(MsOf(days, tick)); }
};

TEST(TickTimer, Conversions) {
    const struct {
        int32_t ticks, secs;
    } toSecs[] = {{0, 0}, {9, 0}, {10, 1}, {18, 1}, {1675, 92}, {kTicksADay, 86400}};
    for (auto c : toSecs) EXPECT_EQ(TicksToSecs(c.ticks), c.secs) << c.ticks;
    const struct {
        int32_t secs, ticks;
    } toTicks[] = {{0, 0}, {1, 18}, {10, 182}, {60, 1092}, {92, 1675}, {2000000000, 1573061}, {-2000000000, -1573061}};
    for (auto c : toTicks) EXPECT_EQ(SecsToTicks(c.secs), c.ticks) << c.secs;
}

TEST(TickTimer, LengthIsCutShortOfADay) {
    TickClock t;
    t.At(1000);
    TickTimerRec timer;
    StartTimer(timer, 2000000);
    EXPECT_EQ(timer.StartTicks, 1000);
    EXPECT_EQ(timer.ExpireTicks - timer.StartTicks, kTicksADay - 1);
    StartTimerSecs(timer, 10);
    EXPECT_EQ(timer.ExpireTicks - timer.StartTicks, 182);
}

// The timer expires at 1573100, past the day's end. At tick 40 of the next day the count stands
// for 1573080, which leaves 20.
TEST(TickTimer, RunsOverMidnight) {
    TickClock t;
    t.At(1573000);
    TickTimerRec timer;
    StartTimer(timer, 100);
    const struct {
        int day;
        int32_t tick;
        bool expired;
        int32_t elapsed, remaining;
    } steps[] = {
        {0, 1573000, false, 0, 100},
        {0, 1573039, false, 39, 61},
        {1, 40, false, 80, 20},
        {1, 50, false, 90, 10},
        {1, 60, false, 100, 0},
        {1, 61, true, 101, 0},
        {1, 5000, true, 5040, 0},
    };
    for (auto s : steps) {
        t.At(s.tick, s.day);
        EXPECT_EQ(TimerExpired(timer), s.expired) << s.tick;
        EXPECT_EQ(TimerElapsedTicks(timer), s.elapsed) << s.tick;
        EXPECT_EQ(TimerRemainingTicks(timer), s.remaining) << s.tick;
    }
}

TEST(TickTimer, WithinTheDay) {
    TickClock t;
    t.At(500);
    TickTimerRec timer;
    StartTimerSecs(timer, 2);  // 36 ticks
    t.At(536);
    // Expiry needs a count beyond the end, so at exactly 536 nothing remains and yet the timer has
    // not expired.
    EXPECT_FALSE(TimerExpired(timer));
    EXPECT_EQ(TimerRemainingSecs(timer), 0);
    t.At(537);
    EXPECT_TRUE(TimerExpired(timer));
    t.At(500 + 1092);
    EXPECT_EQ(TimerElapsedSecs(timer), 60);
    EXPECT_EQ(TimerRemainingTicks(timer), 0);
}

TEST(TickTimer, WaitsSleepOnTheClock) {
    TickClock t;
    t.At(0);
    WaitTicks(18);
    EXPECT_EQ(t.clock.SleptMs(), 18 * 92000 / 1675);
    DelayMs(250);
    EXPECT_EQ(t.clock.SleptMs(), 18 * 92000 / 1675 + 250);
    WaitTicks(0);
    DelayMs(0);
    // Waits of zero return before they reach the clock, so they add no sleep.
    EXPECT_EQ(t.clock.Sleeps(), 2);
    TimerUnitInit();
    EXPECT_GT(LoopsPerMs, 0);
}

}  // namespace
}  // namespace tv
