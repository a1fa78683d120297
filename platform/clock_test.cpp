#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/memory.h"
#include "platform/screen.h"

using namespace tv;

TEST(Clock, TicksSinceMidnightAndTheDayWrap) {
    FakeClock fake(LocalMsOf(2024, 12, 31, 0, 0, 0));
    ScopedClock use(fake);
    EXPECT_EQ(tv::clock().Ticks(), 0u);
    fake.Set(LocalMsOf(2024, 12, 31, 12, 0, 0));
    EXPECT_EQ(tv::clock().Ticks(), kTicksPerDay / 2);
    fake.Set(LocalMsOf(2024, 12, 31, 23, 59, 59, 999));
    EXPECT_EQ(tv::clock().Ticks(), kTicksPerDay - 1);
    tv::clock().SleepMs(1);  // sleeping advances the fake clock over midnight
    EXPECT_EQ(tv::clock().Ticks(), 0u);
    DosDate d = tv::clock().Date();
    EXPECT_EQ(d.year, 2025);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.dayOfWeek, 3);  // a Wednesday
    EXPECT_EQ(fake.SleptMs(), 1);
}

TEST(Clock, DayNumbersCountFrom1900) {
    EXPECT_EQ(DayNumberOf(1900, 1, 1), 0);
    EXPECT_EQ(DayNumberOf(1970, 1, 1), 25567);
    EXPECT_EQ(DayNumberOf(2000, 3, 1), 36584);
    int y, m, d;
    DateOfDayNumber(36584, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20000301);
    FakeClock fake(LocalMsOf(2000, 3, 1, 23, 0, 0));
    ScopedClock use(fake);
    EXPECT_EQ(tv::clock().DayNumber(), 36584);
    DosTime t = tv::clock().Time();
    EXPECT_EQ(t.hour, 23);
}

// The local time moves by an hour when daylight saving time begins or ends; the tick counter, which
// every running timer and wait reads, counts on as a PC's timer does, while date and time show the
// new local time.
TEST(Clock, TheTickCountRunsOnWhenTheLocalTimeMovesAnHour) {
    const char* had = std::getenv("TZ");
    const std::string saved = had ? had : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    SystemClock sys;
    const uint32_t before = sys.Ticks();
    const int hourBefore = sys.Time().hour;
    setenv("TZ", "XST-1", 1);  // one hour ahead
    tzset();
    const uint32_t after = sys.Ticks();
    const int hourAfter = sys.Time().hour;
    if (had)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_LT((after + kTicksPerDay - before) % kTicksPerDay, 40u);  // two seconds at most
    EXPECT_EQ(hourAfter, (hourBefore + 1) % 24);
}

// The system clock set back or forward while a program runs (by the sysop, or by a time service
// stepping it): the tick counter, which every running timer and wait reads, counts on by the time
// that really passed, while date and time show the clock as set.
TEST(Clock, TheTickCountRunsOnWhenTheSystemClockIsSet) {
    class SetByHand : public SystemClock {
    public:
        SetByHand() { Rebase(); }
        int64_t wall = int64_t(1767225600) * 1000;  // some moment of the year 2026
        int64_t steady = 5000000;

    protected:
        int64_t WallMs() override { return wall; }
        int64_t SteadyMs() override { return steady; }
    };
    const struct {
        const char* what;
        int64_t step;
    } cases[] = {
        {"a second back", -1000},
        {"ten minutes back", -600000},
        {"an hour forward", 3600000},
        {"a minute forward", 60000},
    };
    for (const auto& c : cases) {
        SetByHand sys;
        const uint32_t before = sys.Ticks();
        const int64_t localBefore = sys.LocalMs();
        sys.steady += 1000;  // a second passes, and the clock is set meanwhile
        sys.wall += 1000 + c.step;
        const uint32_t ran = (sys.Ticks() + kTicksPerDay - before) % kTicksPerDay;
        EXPECT_TRUE(ran == 18 || ran == 19) << c.what << ": " << ran;  // 18.2 ticks a second
        EXPECT_EQ(sys.LocalMs() - localBefore, 1000 + c.step) << c.what;
    }
}

TEST(Memory, BudgetMakesAllocationsFail) {
    ScopedMemBudget budget(100);
    void* a = MemAlloc(60);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(MemAvail(), 40u);
    EXPECT_EQ(MemAlloc(41), nullptr);
    MemFree(a, 60);
    EXPECT_EQ(MemAvail(), 100u);
}

TEST(Screen, CellsWriteAndReadBack) {
    Screen s;
    s.PutText(1, 78, "abcdef", 0x1F);  // cut at the right edge
    EXPECT_EQ(s.GetText(1, 78, 3), "abc");
    EXPECT_EQ(s.At(1, 80).attr, 0x1F);
    auto saved = s.Save(1, 78, 1, 3);
    s.Fill(1, 1, 1, 80, ' ', 0x07);
    s.Restore(1, 78, 1, 3, saved);
    EXPECT_EQ(s.GetText(1, 78, 3), "abc");
    EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "\u2554\u2550\u2557");
}
