/*
 * Checks the minute counts, the stamp arithmetic and the date texts against a clock fixed on 1
 * March 2024. The tables pair a time of day with the expected count and lie close to the points
 * where rounding, midnight or a limit changes the result.
 */
#include "door/sessiontime.h"

#include <gtest/gtest.h>

#include "door/doortest_support.h"
#include "platform/clock.h"

namespace tv::door {
namespace {

// Must be the same date that Now sets, because the expected values are built as day offsets from
// it.
const int32_t kToday = DayNumberOf(2024, 3, 1);

Stamp At(int32_t day, int h, int m, int s = 0) { return Stamp{uint16_t(day), h * 3600 + m * 60 + s}; }

class SessionTimeTest : public ::testing::Test {
protected:
    void Now(int h, int m, int s = 0) { clock.Set(LocalMsOf(2024, 3, 1, h, m, s)); }
    FakeClock clock;
    ScopedClock useClock{clock};
    testing::TestSession t;
};

TEST_F(SessionTimeTest, MinutesLeftCountsWholeMinutesAcrossMidnight) {
    // The first row works out as 1440 + 10 - 1438 = 12: one day, plus minute 10 of the next, less
    // minute 1438 of today.
    const struct { int h, m, s; Stamp end; int32_t left; } cases[] = {
        {23, 58, 0, At(kToday + 1, 0, 10), 12},   // the end is on the next day
        {23, 58, 59, At(kToday + 1, 0, 10, 59), 12},  // seconds are dropped on both sides
        {10, 0, 50, At(kToday, 10, 5, 0), 5},
        {10, 0, 0, At(kToday, 10, 5, 50), 5},
        {12, 0, 0, At(kToday, 12, 30), 30},
        {12, 0, 0, At(kToday, 11, 0), 0},         // passed: never below 0
        {0, 5, 0, At(kToday - 1, 23, 50), 0},     // an end on the day before has passed too
        {12, 0, 0, At(kToday + 2, 12, 0), 2880},
    };
    for (const auto& c : cases) {
        Now(c.h, c.m, c.s);
        t.s.time.end = c.end;
        EXPECT_EQ(MinutesLeft(), c.left) << c.h << ":" << c.m << " to day " << c.end.Day - kToday;
    }
}

TEST_F(SessionTimeTest, MinutesUsedRoundsToTheNearestMinute) {
    // Times are measured from a start at 12:00:00, so 12:01:29 is 89 seconds and rounds to 1,
    // while 12:01:30 rounds to 2.
    const struct { int h, m, s; int32_t used; } cases[] = {
        {12, 1, 29, 1}, {12, 1, 30, 2}, {12, 0, 0, 0}, {12, 0, 29, 0}, {12, 0, 30, 1}, {13, 0, 0, 60},
    };
    t.s.time.start = At(kToday, 12, 0);
    for (const auto& c : cases) {
        Now(c.h, c.m, c.s);
        EXPECT_EQ(MinutesUsed(), c.used) << c.h << ":" << c.m << ":" << c.s;
    }
    clock.Set(LocalMsOf(2024, 3, 2, 0, 10));  // across midnight
    t.s.time.start = At(kToday, 23, 50);
    EXPECT_EQ(MinutesUsed(), 20);
}

TEST_F(SessionTimeTest, MinutesUntilAndSinceAStamp) {
    Now(12, 0, 0);
    EXPECT_EQ(MinutesUntil(At(kToday, 12, 0, 30)), 1);
    EXPECT_EQ(MinutesUntil(At(kToday, 12, 1, 0)), 1);
    EXPECT_EQ(MinutesUntil(At(kToday, 12, 1, 1)), 2);
    EXPECT_EQ(MinutesUntil(At(kToday, 11, 59)), 0);
    EXPECT_EQ(MinutesUntil(Stamp{kNoDay, 0}), 10000);
    // Thirty days on at midnight is 29.5 days from noon, or 42480 minutes, which the limit cuts to
    // 10000.
    EXPECT_EQ(MinutesUntil(At(kToday + 30, 0, 0)), 10000);
    EXPECT_EQ(MinutesUntil(At(kToday + 1, 0, 0)), 720);

    // 119 seconds have passed. MinutesUsed would make 2 of them; this count drops the rest.
    EXPECT_EQ(MinutesSince(At(kToday, 11, 58, 1)), 1);  // truncated
    EXPECT_EQ(MinutesSince(At(kToday - 1, 12, 0)), 1440);
    EXPECT_EQ(MinutesSince(At(kToday, 13, 0)), 0);
    EXPECT_EQ(MinutesSince(Stamp{kNoDay, 0}), 0);

    EXPECT_FALSE(StampBefore(Stamp{kNoDay, 0}, At(kToday, 12, 0)));
    EXPECT_TRUE(StampBefore(At(kToday, 11, 0), At(kToday, 12, 0)));
    EXPECT_TRUE(StampBefore(At(kToday - 1, 23, 0), At(kToday, 1, 0)));
    // Equal stamps are not before one another.
    EXPECT_FALSE(StampBefore(At(kToday, 12, 0), At(kToday, 12, 0)));
}

TEST_F(SessionTimeTest, FixedPicturesAndAges) {
    Now(9, 5, 7);
    EXPECT_EQ(TodayText(), "03/01/24");
    EXPECT_EQ(NowTimeText(), "09:05");
    const struct { uint16_t birth; const char* age; } cases[] = {
        {0, "??"}, {kNoDay, "??"},
        {uint16_t(DayNumberOf(1980, 3, 1)), "44"},
        {uint16_t(DayNumberOf(1980, 3, 2)), "43"},  // the birthday is tomorrow
        {uint16_t(DayNumberOf(2023, 6, 1)), "??"},  // not a year yet
        {uint16_t(DayNumberOf(2025, 1, 1)), "??"},  // in the future
    };
    for (const auto& c : cases) EXPECT_EQ(AgeText(c.birth), c.age) << c.birth;
    // 86340 + 120 = 86460 seconds, which is one full day and 60 seconds.
    EXPECT_EQ(StampPlus(At(kToday, 23, 59), 120).Day, kToday + 1);
    EXPECT_EQ(StampPlus(At(kToday, 23, 59), 120).Seconds, 60);
    // 60 - 120 goes below midnight, so a day is borrowed: 86400 - 60 = 86340.
    EXPECT_EQ(StampPlus(At(kToday, 0, 1), -120).Seconds, 86340);
}

}  // namespace
}  // namespace tv::door
